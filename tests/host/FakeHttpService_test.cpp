/*
 * Tests the fake HTTP service through the real http::Client. Replies scripted per method and path
 * come back as set, and an unscripted path gets 404. A scripted delay longer than the client's
 * time-out makes Send throw. Each request's method, path, query, headers and body are recorded in
 * the order they arrive.
 */
#include "support/FakeHttpService.h"

#include <gtest/gtest.h>

#include "host/http/Client.h"

namespace varnek::test {
namespace {

TEST(HostTestSupport, FakeServiceRecordsRequestsAndAnswersAsScripted) {
  FakeHttpService service;
  service.SetReply("POST", "/print", {201, R"({"ok":true})", "application/json", {}});
  service.SetReply("GET", "/lento", {200, "tardi", "text/plain", std::chrono::milliseconds(3000)});
  http::Client client;
  const auto send = [&](const std::string& method, const std::string& path, std::chrono::milliseconds timeout,
                        const std::string& body = {}) {
    http::ClientRequest request;
    request.method = method;
    request.url = service.BaseUrl() + path;
    request.timeout = timeout;
    request.body = body;
    if (!body.empty()) {
      request.headers.Add("X-Prova", "1");
      request.headers.Add("Content-Type", "text/plain");
    }
    return client.Send(request);
  };
  // The query string does not take part in matching: "/print?copie=2" still gets the "/print"
  // reply, and the service records "copie" apart in its query map.
  const http::ClientResponse printed = send("POST", "/print?copie=2", std::chrono::seconds(5), "^XA^XZ");
  EXPECT_EQ(printed.status, 201);
  EXPECT_EQ(printed.body, R"({"ok":true})");
  EXPECT_EQ(send("GET", "/altro", std::chrono::seconds(5)).status, 404);
  // The delay outlasts the client's time-out.
  EXPECT_THROW(send("GET", "/lento", std::chrono::milliseconds(200)), http::ClientError);

  // Three requests are awaited, the timed-out one included: the client gives up after 200 ms, but
  // the service has still received the request.
  ASSERT_TRUE(service.WaitForRequests(3));
  const auto requests = service.Requests();
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/print");
  EXPECT_EQ(requests[0].query.find("copie")->second, "2");
  EXPECT_EQ(requests[0].headers.find("X-Prova")->second, "1");
  EXPECT_EQ(requests[0].body, "^XA^XZ");
  EXPECT_EQ(requests[1].path, "/altro");
}

}  // namespace
}  // namespace varnek::test
