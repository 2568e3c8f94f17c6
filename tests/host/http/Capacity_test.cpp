#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "TestSupport.h"

namespace varnek::http::testing {
namespace {

using Connections = std::vector<std::unique_ptr<RawConnection>>;

Connections Open(int port, int count) {
  Connections connections;
  for (int i = 0; i < count; ++i) connections.push_back(std::make_unique<RawConnection>(port));
  return connections;
}

// Answered, and soon: an open connection must not hold a thread.
void ExpectAnsweredPromptly(int port) {
  RawConnection connection(port);
  Clock::time_point start = Clock::now();
  connection.Send(Post("/now", "x"));
  std::optional<RawAnswer> answer = connection.ReadAnswer(2s);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, "POST /now x");
  EXPECT_LT(Clock::now() - start, 1s);
}

void ExpectBusyAndClosed(RawConnection& connection) {
  std::optional<RawAnswer> answer = connection.ReadAnswer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 503);
  EXPECT_EQ(answer->body, "busy");
  EXPECT_TRUE(connection.ClosedWithin(2s));
}

// A handler that holds requests to /hold until the gate opens.
Handler Holding(Gate& gate) {
  return [&gate](Request& request) {
    if (request.path == "/hold") gate.Pass();
    return Echo(request);
  };
}

TEST(CapacityTest, SlowLorisIsClosedByTheHeaderDeadlineWhileOthersAreServed) {
  ServerOptions options = QuickOptions();
  options.workers = 2;
  options.header_deadline = 300ms;
  TestServer server(Echo, options);
  Connections slow = Open(server.Port(), 70);
  for (auto& connection : slow) connection->Send("POST / HTTP/1.1\r\nX-Slow: ");

  for (int round = 0; round < 8; ++round) {
    for (auto& connection : slow) connection->Send("a");
    if (round == 2) ExpectAnsweredPromptly(server.Port());
    std::this_thread::sleep_for(50ms);
  }

  for (auto& connection : slow) {
    std::optional<RawAnswer> answer = connection->ReadAnswer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 408);
    EXPECT_TRUE(connection->ClosedWithin(2s));
  }
}

TEST(CapacityTest, SlowBodyIsAnswered408) {
  ServerOptions options = QuickOptions();
  options.body_min_deadline = 200ms;
  TestServer server(Echo, options);
  RawConnection connection(server.Port());
  std::string request = Post("/", "0123456789");
  connection.Send(request.substr(0, request.size() - 5));

  std::optional<RawAnswer> answer = connection.ReadAnswer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 408);
  EXPECT_EQ(answer->body, "timeout");
}

TEST(CapacityTest, ManyIdleConnectionsDoNotDelayANewRequest) {
  ServerOptions options = QuickOptions();
  options.workers = 2;
  options.backlog = 512;
  TestServer server(Echo, options);
  Connections idle = Open(server.Port(), 300);

  ExpectAnsweredPromptly(server.Port());
}

TEST(CapacityTest, ConnectionsOverTheCapAreAnsweredBusy) {
  ServerOptions options = QuickOptions();
  options.max_connections = 3;
  TestServer server(Echo, options);
  Connections open = Open(server.Port(), 3);
  for (auto& connection : open) {
    connection->Send(Post("/", ""));
    ASSERT_TRUE(connection->ReadAnswer());
  }

  RawConnection extra(server.Port());
  ExpectBusyAndClosed(extra);

  open.pop_back();
  std::optional<RawAnswer> answer;
  for (Clock::time_point until = Clock::now() + 2s; !answer && Clock::now() < until;) {
    RawConnection again(server.Port());
    again.Send(Post("/", "back"));
    answer = again.ReadAnswer();
    if (answer && answer->status != 200) answer.reset();
  }
  EXPECT_TRUE(answer) << "a place freed by a closed connection was not given back";
}

TEST(CapacityTest, RequestsInProgressOverTheLimitAreAnsweredBusy) {
  ServerOptions options = QuickOptions();
  options.initial_in_progress_limit = 1;
  options.in_progress_limit = 2;
  Gate cold;
  Gate warm;
  TestServer server(
      [&](Request& request) {
        (request.body == "cold" ? cold : warm).Pass();
        return Echo(request);
      },
      options);

  RawConnection first(server.Port());
  first.Send(Post("/hold", "cold"));
  ASSERT_TRUE(cold.WaitForArrivals(1));
  EXPECT_EQ(server.server().InProgress(), 1u);
  RawConnection refused_cold(server.Port());
  refused_cold.Send(Post("/", "warm"));
  ExpectBusyAndClosed(refused_cold);
  cold.Open();
  ASSERT_TRUE(first.ReadAnswer());

  RawConnection second(server.Port());
  RawConnection third(server.Port());
  second.Send(Post("/hold", "warm"));
  third.Send(Post("/hold", "warm"));
  ASSERT_TRUE(warm.WaitForArrivals(2));
  EXPECT_EQ(server.server().InProgress(), 2u);
  RawConnection refused_warm(server.Port());
  refused_warm.Send(Post("/", "warm"));
  ExpectBusyAndClosed(refused_warm);
  warm.Open();
  EXPECT_TRUE(second.ReadAnswer());
  EXPECT_TRUE(third.ReadAnswer());
}

TEST(CapacityTest, BodiesOverTheBudgetAreAnsweredBusyBeforeBeingRead) {
  ServerOptions options = QuickOptions();
  options.body_budget = 1000;
  Gate gate;
  TestServer server(Holding(gate), options);
  RawConnection holder(server.Port());
  holder.Send(Post("/hold", std::string(800, 'b')));
  ASSERT_TRUE(gate.WaitForArrivals(1));

  RawConnection declared(server.Port());
  declared.Send("POST / HTTP/1.1\r\nHost: t\r\nContent-Length: 300\r\n\r\n");
  ExpectBusyAndClosed(declared);
  RawConnection chunked(server.Port());
  chunked.Send("POST / HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n12c\r\n");
  ExpectBusyAndClosed(chunked);

  gate.Open();
  ASSERT_TRUE(holder.ReadAnswer());
  RawConnection after(server.Port());
  after.Send(Post("/", std::string(300, 'c')));
  std::optional<RawAnswer> answer = after.ReadAnswer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
}

// Answers bigger than what the kernel's socket buffers take in, so that one waits in the server while its client
// does not read.
TEST(CapacityTest, AnswersWaitingForTheirClientsStayWithinTheAnswerBudget) {
  constexpr size_t kAnswer = 16u << 20;
  const std::string file_name = ::testing::TempDir() + "answer_budget_file";
  std::ofstream(file_name, std::ios::binary) << std::string(kAnswer, 'f');
  ServerOptions options = QuickOptions();
  options.answer_budget = kAnswer + kAnswer / 2;
  options.write_timeout = 10s;  // the stalled client reads only at the end
  std::atomic<int> answered{0};
  TestServer server(
      [&](Request& request) {
        Response response;
        if (request.path == "/file") {
          response.file = BodyFile::Open(file_name);
        } else if (request.path == "/big") {
          response.body.assign(kAnswer, 'b');
        } else {
          response = Echo(request);
        }
        ++answered;
        return response;
      },
      options);

  RawConnection stalled(server.Port());  // asks and does not read yet
  stalled.Send(Post("/big", ""));
  while (answered < 1) std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(200ms);  // the answer is handed to the connection

  RawConnection refused(server.Port());
  refused.Send(Post("/big", ""));
  ExpectBusyAndClosed(refused);
  RawConnection from_disk(server.Port());
  from_disk.Send(Post("/file", ""));
  std::optional<RawAnswer> file_answer = from_disk.ReadAnswer(10s);
  ASSERT_TRUE(file_answer);
  EXPECT_EQ(file_answer->status, 200);
  EXPECT_EQ(file_answer->body, std::string(kAnswer, 'f'));
  ExpectAnsweredPromptly(server.Port());

  std::optional<RawAnswer> late = stalled.ReadAnswer(10s);
  ASSERT_TRUE(late);
  EXPECT_EQ(late->body.size(), kAnswer);
  RawConnection after(server.Port());
  after.Send(Post("/big", ""));
  std::optional<RawAnswer> answer = after.ReadAnswer(10s);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  std::remove(file_name.c_str());
}

}  // namespace
}  // namespace varnek::http::testing
