#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <thread>

#include "TestSupport.h"
#include "host/http/Client.h"

namespace varnek::http::testing {
namespace {

int ThreadsOfThisProcess() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return -1;
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 2s) {
  for (Clock::time_point until = Clock::now() + timeout; Clock::now() < until; std::this_thread::sleep_for(5ms)) {
    if (condition()) return true;
  }
  return condition();
}

// A server whose /relay route calls an outside service through a client built on its worker pool, the way the
// host calls relays that may never answer.
class RelayServerTest : public ::testing::Test {
 protected:
  void StartServer(ServerOptions options, std::string outside_url) {
    outside_url_ = std::move(outside_url);
    server_ = std::make_unique<Server>(
        std::move(options), [this](Request& request) { return Route(request); }, RenderRefusalName);
    relay_ = std::make_unique<Client>(server_->Workers());
    server_->Bind("127.0.0.1", 0);
    server_->Start();
  }

  Response Route(Request& request) {
    if (request.path != "/relay") return Echo(request);
    ClientRequest call;
    call.url = outside_url_;
    call.timeout = 10s;
    Response response;
    try {
      response.body = relay_->Send(call).body;
    } catch (const ClientError& error) {
      response.status = 502;
      response.body = error.what();
    }
    return response;
  }

  std::unique_ptr<RawConnection> CallRelay() {
    auto connection = std::make_unique<RawConnection>(server_->Port());
    connection->Send(Post("/relay", ""));
    return connection;
  }

  std::string outside_url_;
  // The server goes first: its Stop() ends the Sends under way, which the client must outlive.
  std::unique_ptr<Client> relay_;
  std::unique_ptr<Server> server_;
};

TEST_F(RelayServerTest, ServesOtherRequestsWhileEveryWorkerWaitsOutside) {
  SilentListener silent;
  ServerOptions options = QuickOptions();
  options.workers = 2;
  StartServer(options, silent.Url());
  auto first = CallRelay();
  auto second = CallRelay();
  ASSERT_TRUE(WaitFor([&] { return server_->Workers().OutsideWaits() == 2; }));

  RawConnection other(server_->Port());
  Clock::time_point start = Clock::now();
  other.Send(Post("/other", "x"));
  std::optional<RawAnswer> answer = other.ReadAnswer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, "POST /other x");
  EXPECT_LT(Clock::now() - start, 1s);
}

TEST_F(RelayServerTest, StopEndsOutsideWaitsAndIdleConnectionsPromptly) {
  int threads_before = ThreadsOfThisProcess();
  SilentListener silent;
  ServerOptions options = QuickOptions();
  options.stop_grace = 10s;
  StartServer(options, silent.Url());
  auto waiting = CallRelay();
  ASSERT_TRUE(WaitFor([&] { return server_->Workers().OutsideWaits() == 1; }));
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 5; ++i) idle.push_back(std::make_unique<RawConnection>(server_->Port()));

  Clock::time_point start = Clock::now();
  server_->Stop();

  EXPECT_LT(Clock::now() - start, 2s);
  std::optional<RawAnswer> answer = waiting->ReadAnswer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 502);
  EXPECT_EQ(answer->body, "request to " + silent.Url() + " cancelled: the server is stopping");
  for (auto& connection : idle) EXPECT_TRUE(connection->ClosedWithin(100ms));
  EXPECT_EQ(ThreadsOfThisProcess(), threads_before);
}

TEST_F(RelayServerTest, AWaitLendsItsRunPlace) {
  SilentListener silent;
  ServerOptions options = QuickOptions();
  options.run_places = 1;
  StartServer(options, silent.Url());
  auto waiting = CallRelay();
  ASSERT_TRUE(WaitFor([&] { return server_->Workers().OutsideWaits() == 1; }));

  // The only place is free while the relay call waits.
  RawConnection other(server_->Port());
  other.Send(Post("/other", "x"));
  std::optional<RawAnswer> answer = other.ReadAnswer(1s);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, "POST /other x");
}

TEST_F(RelayServerTest, RefusesAWaitBeyondTheLimitAtOnce) {
  SilentListener silent;
  ServerOptions options = QuickOptions();
  options.max_outside_waits = 1;
  StartServer(options, silent.Url());
  auto waiting = CallRelay();
  ASSERT_TRUE(WaitFor([&] { return server_->Workers().OutsideWaits() == 1; }));

  auto second = CallRelay();
  std::optional<RawAnswer> answer = second->ReadAnswer(1s);

  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 502);
  EXPECT_EQ(answer->body, "request to " + silent.Url() + " not sent: 1 outside waits are already under way");
}

}  // namespace
}  // namespace varnek::http::testing
