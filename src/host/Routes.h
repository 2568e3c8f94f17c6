#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/Answer.h"

namespace varnek::host {

// What a route runs. Failures that escape it become the error object.
using RouteHandler = std::function<Answer(const Incoming&)>;
// The route's answer to a failure with the given message, as its failure channel gives it; it must not block.
using FailureAnswer = std::function<Answer(const std::string& message)>;

// Whether a route runs in one of the places the host bounds (see HostOptions::active_handlers). A route that touches
// no database needs none, and so never waits behind the routes that do.
enum class RunPlace { kNeeded, kNone };

struct Route {
  std::string class_path;   // "/connessione": the controller's
  std::string method_path;  // "/TestConnessioneZelvoQim"
  std::string method;       // "GET", "POST"
  std::string produces;     // media type the route answers with
  RouteHandler handler;
  RunPlace run_place = RunPlace::kNeeded;
  // Empty: the error object.
  FailureAnswer failure_answer = {};

  std::string FullPath() const { return class_path + method_path; }
};

// The Accept rule: the header contains "*/*" anywhere, or its first media type (the text before the first ","
// and then before the first ";", trimmed) is `produces`, compared without regard to case. A request without
// Accept matches nothing.
bool AcceptMatches(const std::string* accept, std::string_view produces);

class RouteTable;

// The routes of one controller, added below its class path in the order of the controller's actions.
// Typed registration (a handler taking its request object and returning its response object, with the way its
// failures are answered) is in JsonRoutes.h.
class ControllerRoutes {
 public:
  ControllerRoutes(RouteTable& table, std::string class_path) : table_(table), class_path_(std::move(class_path)) {}

  void Add(const std::string& method, const std::string& method_path, const std::string& produces, RouteHandler handler,
           RunPlace run_place = RunPlace::kNeeded, FailureAnswer failure_answer = {});

 private:
  RouteTable& table_;
  std::string class_path_;
};

// The route index: routes in registration order, matched by method, path without regard to case, and the
// Accept rule. The first route that matches serves the request.
class RouteTable {
 public:
  void Add(Route route) { routes_.push_back(std::move(route)); }
  ControllerRoutes Controller(std::string class_path) { return ControllerRoutes(*this, std::move(class_path)); }
  // `accept` is null when the request has no Accept header.
  const Route* Match(std::string_view method, std::string_view path, const std::string* accept) const;
  const std::vector<Route>& Routes() const { return routes_; }

 private:
  std::vector<Route> routes_;
};

}  // namespace varnek::host
