#include "host/http/Client.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <thread>

#include "TestSupport.h"

namespace varnek::http::testing {
namespace {

// The message of the ClientError that `send` throws, and how long it took to come.
template <class Send>
std::pair<std::string, Clock::duration> FailureOf(Send send) {
  Clock::time_point start = Clock::now();
  try {
    send();
  } catch (const ClientError& error) {
    return {error.what(), Clock::now() - start};
  }
  return {"no failure", Clock::now() - start};
}

bool Contains(const std::string& text, std::string_view piece) { return text.find(piece) != std::string::npos; }

TEST(ClientTest, ExchangesWithALocalServer) {
  TestServer server([](Request& request) {
    Response response = Echo(request);
    response.status = 202;
    response.reason = "Preso in carico";
    response.headers.Add("X-Length-Seen", ValueOf(request.headers, "Content-Length"));
    response.headers.Add("X-Connection-Seen", ValueOf(request.headers, "Connection"));
    return response;
  });
  ClientRequest request;
  request.method = "POST";
  request.url = server.Url("/relay/1?on=1");
  request.headers.Add("Content-Type", "application/json");
  request.body = "{\"on\":true}";
  request.timeout = 2s;

  ClientResponse response = Client().Send(request);

  EXPECT_EQ(response.status, 202);
  EXPECT_EQ(response.reason, "Preso in carico");
  EXPECT_EQ(response.body, "POST /relay/1 {\"on\":true}");
  EXPECT_EQ(ValueOf(response.headers, "x-length-seen"), "11");
  EXPECT_EQ(ValueOf(response.headers, "X-Connection-Seen"), "close");
}

TEST(ClientTest, ReturnsAnAnswerOfAnyStatus) {
  TestServer server([](Request&) {
    Response response;
    response.status = 404;
    response.body = "nothing here";
    return response;
  });
  ClientRequest request;
  request.url = server.Url("/missing");

  ClientResponse response = Client().Send(request);

  EXPECT_EQ(response.status, 404);
  EXPECT_EQ(response.body, "nothing here");
}

TEST(ClientTest, GivesUpOnASilentServerAtItsTimeout) {
  SilentListener silent;
  ClientRequest request;
  request.url = silent.Url();
  request.timeout = 200ms;

  auto [message, took] = FailureOf([&] { Client().Send(request); });

  EXPECT_TRUE(Contains(message, "no answer from " + silent.Url() + " within 200 ms")) << message;
  EXPECT_GE(took, 200ms);
  EXPECT_LT(took, 2s);
}

TEST(ClientTest, ReportsARefusedConnection) {
  ClientRequest request;
  request.url = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x";

  auto [message, took] = FailureOf([&] { Client().Send(request); });

  EXPECT_TRUE(Contains(message, "cannot connect to 127.0.0.1:")) << message;
  EXPECT_TRUE(Contains(message, "refused")) << message;
}

TEST(ClientTest, TalliesEachServiceByOutcome) {
  TestServer server([](Request& request) {
    Response response;
    response.status = request.path == "/ok" ? 200 : 500;
    return response;
  });
  Client client;
  const auto send = [&client](const std::string& service, const std::string& url) {
    ClientRequest request;
    request.url = url;
    request.service = service;
    try {
      client.Send(request);
    } catch (const ClientError&) {
    }
  };
  const auto before = std::chrono::system_clock::now() - 1s;
  send("print", server.Url("/ok"));
  send("print", server.Url("/ok"));
  send("print", server.Url("/broken"));
  send("relay", "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x");
  send("", server.Url("/ok"));

  std::map<std::string, ServiceCalls> calls;
  for (const ServiceCalls& service : client.Calls()) calls[service.service] = service;
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls["print"].succeeded, 2u);
  EXPECT_EQ(calls["print"].refused, 1u);
  EXPECT_EQ(calls["print"].failed, 0u);
  ASSERT_TRUE(calls["print"].last_success && calls["print"].last_failure);
  EXPECT_GE(*calls["print"].last_failure, before);
  EXPECT_EQ(calls["relay"].failed, 1u);
  EXPECT_FALSE(calls["relay"].last_success);
  EXPECT_TRUE(calls["relay"].last_failure);
  EXPECT_EQ(calls["other"].succeeded, 1u);
}

TEST(ClientTest, RefusesUrlsItCannotSendAtOnce) {
  for (std::string url :
       {"https://127.0.0.1/x", "ftp://127.0.0.1/x", "127.0.0.1/x", "http://", "http://:80/x",
        "http://127.0.0.1:99999/x", "http://127.0.0.1:0/x", "http://user@127.0.0.1/x", "http://127.0.0.1/a b"}) {
    ClientRequest request;
    request.url = url;
    auto [message, took] = FailureOf([&] { Client().Send(request); });
    EXPECT_TRUE(Contains(message, "unsupported URL \"" + url + "\"")) << url << ": " << message;
    EXPECT_LT(took, 100ms) << url;
  }
}

TEST(ClientTest, RefusesAnAnswerLargerThanItsBound) {
  TestServer server([](Request&) {
    Response response;
    response.body = std::string(16 * 1024 * 1024 + 1, 'x');
    return response;
  });
  ClientRequest request;
  request.url = server.Url("/big");

  auto [message, took] = FailureOf([&] { Client().Send(request); });

  EXPECT_TRUE(Contains(message, "larger than 16777216 bytes")) << message;
}

TEST(ClientTest, CancelAllEndsTheSendsUnderWay) {
  SilentListener silent;
  Client client;
  ClientRequest request;
  request.url = silent.Url();
  request.timeout = 10s;
  auto failure = std::async(std::launch::async, [&] { return FailureOf([&] { client.Send(request); }); });

  // A cancel that comes before the Send has begun finds nothing to end: repeat until it ends.
  while (failure.wait_for(20ms) != std::future_status::ready) client.CancelAll();

  auto [message, took] = failure.get();
  EXPECT_EQ(message, "request to " + silent.Url() + " cancelled");
  EXPECT_LT(took, 2s);
}

}  // namespace
}  // namespace varnek::http::testing
