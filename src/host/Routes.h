#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/DtoSchema.h"
#include "host/Answer.h"

namespace varnek::host {

// What a route runs. Failures that escape it become the error object.
using RouteHandler = std::function<Answer(const Incoming&)>;
// The route's answer to a failure with the given message, as its failure channel gives it; it must not block.
using FailureAnswer = std::function<Answer(const std::string& message)>;

// Whether a route runs in one of the places the host bounds (see HostOptions::active_handlers). A route that touches
// no database needs none, and so never waits behind the routes that do.
enum class RunPlace { kNeeded, kNone };

// How a failure escaping a route's handler is answered.
enum class OnFailure {
  // The error object with the failure's HTTP status (500 unless it carries one).
  kErrorObject,
  // 200 with the route's response: "Status" "0" and the failure's message in "Messaggio"; every other key as
  // it was set before the failure when the handler kept its draft (KeepOnFailure), its initial value otherwise.
  // The work is rolled back: the handler's transactions end while the failure unwinds them.
  kStatusZero,
};

// What the API description (host/ApiDocument.h) tells of a route, recorded when the route is registered.
struct RouteApi {
  std::string request_media;                   // of the body the route reads; empty when it reads none
  dto::SchemaSource request_schema = nullptr;  // of that body
  dto::SchemaSource answer_schema = nullptr;   // of the JSON answer; none when the route writes an answer of its own
  OnFailure on_failure = OnFailure::kErrorObject;
  // Statuses of the error object the route raises itself, beyond those every route may answer.
  std::vector<int> own_error_statuses = {};
};

struct Route {
  std::string class_path;   // "/connessione": the controller's
  std::string method_path;  // "/TestConnessioneZelvoQim"
  std::string method;       // "GET", "POST"
  std::string produces;     // media type the route answers with
  RouteHandler handler;
  RunPlace run_place = RunPlace::kNeeded;
  // Empty: the error object.
  FailureAnswer failure_answer = {};
  RouteApi api = {};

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
           RunPlace run_place = RunPlace::kNeeded, FailureAnswer failure_answer = {}, RouteApi api = {});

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
