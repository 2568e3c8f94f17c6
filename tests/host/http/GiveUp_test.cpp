// Handlers that never come back: the server answers for them past their limit or at its stop, gives their run place
// back, and keeps serving everything else.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "TestSupport.h"

namespace varnek::http::testing {
namespace {

Response TextResponse(int status, std::string body) {
  Response response;
  response.status = status;
  response.headers.Add("Content-Type", "text/plain");
  response.body = std::move(body);
  return response;
}

// /stuck plans its give-up, then waits at the gate; /outside waits on an outside service for `outside_wait`; anything
// else is echoed. Only /free needs no run place.
class StuckHandlers {
 public:
  explicit StuckHandlers(std::chrono::milliseconds outside_wait = 0ms) : outside_wait_(outside_wait) {}
  ~StuckHandlers() { gate_.Open(); }

  void Start(ServerOptions options) {
    server_ = std::make_unique<TestServer>([this](Request& request) { return Handle(request); }, std::move(options),
                                           [](const Request& request) { return request.path != "/free"; });
  }

  Response Handle(Request& request) {
    if (request.path == "/stuck") {
      PlanGiveUp({[](GiveUpCause cause) {
                    return TextResponse(504, cause == GiveUpCause::kTimeLimit ? "too long" : "stopping");
                  },
                  [this] { ++work_stops_; }});
      gate_.Pass();
      ++stuck_returned_;
      return TextResponse(200, "late");
    }
    if (request.path == "/outside") {
      OutsideWait wait(server_->server().Workers(), [] {});
      std::this_thread::sleep_for(outside_wait_);
    }
    return Echo(request);
  }

  std::unique_ptr<RawConnection> Send(const std::string& path) {
    auto connection = std::make_unique<RawConnection>(server_->Port());
    connection->Send(Post(path, "x"));
    return connection;
  }

  Gate gate_;
  std::atomic<int> work_stops_{0};
  std::atomic<int> stuck_returned_{0};
  std::chrono::milliseconds outside_wait_;
  std::unique_ptr<TestServer> server_;
};

ServerOptions Limited(std::chrono::milliseconds limit, int run_places) {
  ServerOptions options = QuickOptions();
  options.workers = 2;
  options.run_places = run_places;
  options.handler_limit = limit;
  return options;
}

void ExpectAnsweredWithin(RawConnection& connection, std::chrono::milliseconds within, int status,
                          const std::string& body) {
  Clock::time_point start = Clock::now();
  std::optional<RawAnswer> answer = connection.ReadAnswer(within + 1s);
  ASSERT_TRUE(answer) << "no answer";
  EXPECT_LT(Clock::now() - start, within);
  EXPECT_EQ(answer->status, status);
  EXPECT_EQ(answer->body, body);
}

TEST(GiveUpTest, AHandlerPastItsLimitIsAnsweredByItsPlanAndGivesItsPlaceBack) {
  StuckHandlers handlers;
  handlers.Start(Limited(300ms, 1));
  auto stuck = handlers.Send("/stuck");
  ASSERT_TRUE(handlers.gate_.WaitForArrivals(1));

  ExpectAnsweredWithin(*stuck, 1s, 504, "too long");
  EXPECT_EQ(handlers.work_stops_, 1);
  // The only place is free again, and a substitute takes the stuck worker's turn.
  auto first = handlers.Send("/next");
  auto second = handlers.Send("/next");
  ExpectAnsweredWithin(*first, 1s, 200, "POST /next x");
  ExpectAnsweredWithin(*second, 1s, 200, "POST /next x");

  // The abandoned handler's own result goes nowhere: the connection serves its next request normally.
  handlers.gate_.Open();
  for (Clock::time_point until = Clock::now() + 1s; handlers.stuck_returned_ == 0 && Clock::now() < until;)
    std::this_thread::sleep_for(5ms);
  ASSERT_EQ(handlers.stuck_returned_, 1);
  std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(stuck->Send(Post("/after", "y")));
  ExpectAnsweredWithin(*stuck, 1s, 200, "POST /after y");
}

TEST(GiveUpTest, RequestsWaitingForAPlaceHoldNoWorkerAndAreGivenUpOnToo) {
  StuckHandlers handlers;
  handlers.Start(Limited(600ms, 1));
  // One holds the only place; more than there are workers wait for it.
  auto holder = handlers.Send("/stuck");
  ASSERT_TRUE(handlers.gate_.WaitForArrivals(1));
  std::vector<std::unique_ptr<RawConnection>> waiting;
  for (int i = 0; i < 3; ++i) waiting.push_back(handlers.Send("/queued"));

  auto free = handlers.Send("/free");
  ExpectAnsweredWithin(*free, 300ms, 200, "POST /free x");
  ExpectAnsweredWithin(*holder, 1s, 504, "too long");
  for (auto& connection : waiting) {
    std::optional<RawAnswer> answer = connection->ReadAnswer(2s);
    ASSERT_TRUE(answer);
    // Whichever got the place once it came back ran; the others were given up on without a plan.
    EXPECT_TRUE(answer->status == 200 || (answer->status == 503 && answer->body == "unfinished")) << answer->body;
  }
}

TEST(GiveUpTest, WaitsOnOutsideServicesDoNotCountAgainstTheLimit) {
  StuckHandlers handlers(700ms);
  handlers.Start(Limited(300ms, 1));
  auto outside = handlers.Send("/outside");
  ExpectAnsweredWithin(*outside, 2s, 200, "POST /outside x");
}

TEST(GiveUpTest, StopGivesUpOnHandlersStillRunningAfterItsGrace) {
  StuckHandlers handlers;
  ServerOptions options = Limited(0ms, 2);
  options.stop_grace = 300ms;
  handlers.Start(options);
  auto stuck = handlers.Send("/stuck");
  ASSERT_TRUE(handlers.gate_.WaitForArrivals(1));

  Clock::time_point start = Clock::now();
  auto stopped = std::async(std::launch::async, [&] { handlers.server_->server().Stop(); });
  ExpectAnsweredWithin(*stuck, 1s, 504, "stopping");
  EXPECT_GE(Clock::now() - start, 300ms);
  EXPECT_EQ(handlers.work_stops_, 1);
  handlers.gate_.Open();
  stopped.get();
}

TEST(GiveUpTest, OneClientsPartialBodiesHoldOnlyItsShare) {
  ServerOptions options = QuickOptions();
  options.initial_in_progress_limit = 20;
  options.in_progress_limit = 20;
  options.partial_body_share_percent = 25;
  TestServer server(Echo, options);
  const std::string head = "POST /slow HTTP/1.1\r\nHost: t\r\nContent-Length: 100\r\n\r\nx";
  std::vector<std::unique_ptr<RawConnection>> partial;
  for (int i = 0; i < 5; ++i) {
    partial.push_back(std::make_unique<RawConnection>(server.Port(), "127.0.0.2"));
    partial.back()->Send(head);
  }
  std::this_thread::sleep_for(100ms);
  for (auto& connection : partial) EXPECT_FALSE(connection->ReadAnswer(10ms)) << "answered within its share";

  RawConnection beyond(server.Port(), "127.0.0.2");
  beyond.Send(head);
  std::optional<RawAnswer> refused = beyond.ReadAnswer();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503);
  EXPECT_EQ(refused->body, "busy");

  // Another client's partial body, and a whole one from the same client, are still taken.
  RawConnection other(server.Port(), "127.0.0.3");
  other.Send(head);
  EXPECT_FALSE(other.ReadAnswer(100ms));
  EXPECT_TRUE(other.Send(std::string(99, 'y')));
  std::optional<RawAnswer> answer = other.ReadAnswer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  RawConnection whole(server.Port(), "127.0.0.2");
  whole.Send(Post("/whole", "z"));
  answer = whole.ReadAnswer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, "POST /whole z");
}

}  // namespace
}  // namespace varnek::http::testing
