#include "support/FakeHttpService.h"

#include <gtest/gtest.h>

namespace varnek::test {
namespace {

TEST(HostTestSupport, FakeServiceRecordsRequestsAndAnswersAsScripted) {
  FakeHttpService service;
  service.SetReply("POST", "/print", {201, R"({"ok":true})", "application/json", {}});
  service.SetReply("GET", "/lento", {200, "tardi", "text/plain", std::chrono::milliseconds(3000)});
  httplib::Client client(service.Host(), service.Port());

  auto printed = client.Post("/print?copie=2", {{"X-Prova", "1"}}, "^XA^XZ", "text/plain");
  ASSERT_TRUE(printed);
  EXPECT_EQ(printed->status, 201);
  EXPECT_EQ(printed->body, R"({"ok":true})");
  auto unknown = client.Get("/altro");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);

  client.set_read_timeout(0, 200000);
  EXPECT_FALSE(client.Get("/lento"));  // the delay outlasts the client's time-out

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
