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
  http::ClientRequest print{"POST", service.BaseUrl() + "/print?copie=2", {}, "^XA^XZ"};
  print.headers.Add("X-Prova", "1");
  print.headers.Add("Content-Type", "text/plain");
  const http::ClientResponse printed = client.Send(print);
  EXPECT_EQ(printed.status, 201);
  EXPECT_EQ(printed.body, R"({"ok":true})");
  EXPECT_EQ(client.Send({"GET", service.BaseUrl() + "/altro"}).status, 404);

  // The delay outlasts the client's time-out.
  EXPECT_THROW(client.Send({"GET", service.BaseUrl() + "/lento", {}, {}, std::chrono::milliseconds(200)}),
               http::ClientError);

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
