#pragma once
#include <filesystem>
#include <string>

#include "app/RouteFamilies.h"
#include "host/Routes.h"
#include "host/http/Client.h"
#include "support/Headers.h"
#include "support/TestServer.h"

namespace varnek::test {

// The app's route table built in this process, as the server binary builds it, on the settings files of `folder`
// (ParametriVarnek.ini and the rest, read again by each request) and the test process's connections. A request is
// matched in the table and handed to its route's handler directly: no socket, no HTTP parsing, no host limits.
// For the family rules (answers and rows); the wiring of the binary and HTTP itself are the real server's tests.
class InProcessApp {
 public:
  // Prepares the user database as the server does at start.
  explicit InProcessApp(const std::filesystem::path& folder);
  InProcessApp(const InProcessApp&) = delete;
  InProcessApp& operator=(const InProcessApp&) = delete;

  // The route's answer; a request no route matches is answered 404 as the host does.
  HttpReply Send(const std::string& method, const std::string& path, const std::string& body, const Headers& headers);
  const host::RouteTable& Routes() const { return routes_; }

 private:
  http::Client outside_;
  app::Services services_;
  host::RouteTable routes_;
};

}  // namespace varnek::test
