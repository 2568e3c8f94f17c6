/*
 * Checks the two matching rules that decide which registered route, if any, serves a request.
 * AcceptMatches compares an Accept header value with the media type a route produces.
 * RouteTable::Match combines that rule with the method and a full path compared without case, and
 * returns either a route or null.
 */
#include "host/Routes.h"

#include <gtest/gtest.h>

#include <optional>

namespace varnek::host {
namespace {

TEST(HostRoutes, AcceptRule) {
  struct Case {
    std::optional<std::string> accept;
    const char* produces;
    bool matches;
  };
  const Case cases[] = {
      {std::nullopt, kMediaJson, false},  // no Accept header: no route
      {"", kMediaJson, false},
      {"application/json", kMediaJson, true},
      {"Application/JSON", kMediaJson, true},
      {"application/json;q=0.9", kMediaJson, true},
      {" application/json ; charset=utf-8 , text/html", kMediaJson, true},
      {"text/html", kMediaJson, false},
      {"text/html,application/json", kMediaJson, false},  // only the first media type counts
      {"text/html, */*;q=0.8", kMediaJson, true},         // "*/*" anywhere
      {"*/*", kMediaText, true},
      {"text/plain", kMediaText, true},
      {"application/json", kMediaText, false},
      {"application/*", kMediaJson, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accept.value_or("(none)") + " for " + c.produces);
    // A missing header is passed as nullptr, while an empty one is passed as a pointer to "".
    EXPECT_EQ(AcceptMatches(c.accept ? &*c.accept : nullptr, c.produces), c.matches);
  }
}

TEST(HostRoutes, MatchingByMethodPathWithoutCaseAndAccept) {
  RouteTable table;
  // The handler is never called; only which route matches is checked.
  const auto nothing = [](const Incoming&) { return Answer{}; };
  table.Controller("/connessione").Add("GET", "/TestConnessioneZelvoQim", kMediaText, nothing);
  table.Controller("/user").Add("POST", "/login", kMediaJson, nothing);
  table.Controller("/QimPal").Add("POST", "/DownloadAllegato", kMediaJson, nothing);

  struct Case {
    const char* method;
    const char* path;
    std::optional<std::string> accept;
    const char* expected_controller;  // its class path; null: no route
  };
  // The path must equal the class path plus the sub-path, without case. A trailing slash, a
  // missing or extra separator, or extra characters give no route. So do a different method, or an
  // Accept that does not fit what the route produces.
  const Case cases[] = {
      {"GET", "/connessione/TestConnessioneZelvoQim", "*/*", "/connessione"},
      {"GET", "/CONNESSIONE/testconnessionezelvoqim", "text/plain", "/connessione"},
      {"GET", "/connessione/TestConnessioneZelvoQim", "application/json", nullptr},
      {"POST", "/connessione/TestConnessioneZelvoQim", "*/*", nullptr},
      {"POST", "/user/login", "application/json", "/user"},
      {"POST", "/User/Login", "*/*", "/user"},
      {"POST", "/user/login", "text/html", nullptr},
      {"POST", "/user/login", std::nullopt, nullptr},
      {"GET", "/user/login", "*/*", nullptr},
      {"PUT", "/user/login", "*/*", nullptr},
      {"POST", "/user/login/", "*/*", nullptr},
      {"POST", "/user", "*/*", nullptr},
      {"POST", "/userlogin", "*/*", nullptr},
      {"POST", "/user/loginx", "*/*", nullptr},
      {"POST", "/QimPal/DownloadAllegato", "*/*", "/QimPal"},
      {"POST", "/QimAge/DownloadAllegato", "*/*", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path + " Accept " + c.accept.value_or("(none)"));
    const Route* route = table.Match(c.method, c.path, c.accept ? &*c.accept : nullptr);
    if (c.expected_controller == nullptr) {
      EXPECT_EQ(route, nullptr);
    } else {
      ASSERT_NE(route, nullptr);
      // class_path keeps the case given to Controller; for example "/QimPal" matches a request for
      // "/QimPal/DownloadAllegato".
      EXPECT_EQ(route->class_path, c.expected_controller);
    }
  }
}

}  // namespace
}  // namespace varnek::host
