#pragma once
#include <httplib.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace varnek::host {

inline constexpr const char* kMediaJson = "application/json";
inline constexpr const char* kMediaText = "text/plain";

// What a route runs: it reads the request and fills the answer. Failures that escape become the error object.
using RouteHandler = std::function<void(const httplib::Request&, httplib::Response&)>;

struct Route {
  std::string Controller;  // "TConnessioneController"
  std::string ClassPath;   // "/connessione"
  std::string MethodPath;  // "/TestConnessioneZelvoQim"
  std::string Method;      // "GET", "POST"
  std::string Produces;    // media type the route answers with
  RouteHandler Handler;

  std::string FullPath() const { return ClassPath + MethodPath; }
};

// The Accept rule: the header contains "*/*" anywhere, or its first media type (the text before the first ","
// and then before the first ";", trimmed) is `produces`, compared without regard to case. A request without
// Accept matches nothing.
bool AcceptMatches(const std::string* accept, std::string_view produces);

class RouteTable;

// The routes of one controller, added below its class path in the order of the controller's actions.
class ControllerRoutes {
 public:
  ControllerRoutes(RouteTable& table, std::string controller, std::string class_path)
      : table_(table), controller_(std::move(controller)), class_path_(std::move(class_path)) {}

  void Post(const std::string& method_path, RouteHandler handler, const std::string& produces = kMediaJson) {
    Add("POST", method_path, produces, std::move(handler));
  }
  void Get(const std::string& method_path, RouteHandler handler, const std::string& produces = kMediaJson) {
    Add("GET", method_path, produces, std::move(handler));
  }
  void Add(const std::string& method, const std::string& method_path, const std::string& produces,
           RouteHandler handler);

 private:
  RouteTable& table_;
  std::string controller_;
  std::string class_path_;
};

// The route index: routes in registration order, matched by method, path without regard to case, and the
// Accept rule. The first route that matches serves the request.
class RouteTable {
 public:
  void Add(Route route) { routes_.push_back(std::move(route)); }
  ControllerRoutes Controller(std::string controller, std::string class_path) {
    return ControllerRoutes(*this, std::move(controller), std::move(class_path));
  }
  // `accept` is null when the request has no Accept header.
  const Route* Match(std::string_view method, std::string_view path, const std::string* accept) const;
  const std::vector<Route>& Routes() const { return routes_; }

 private:
  std::vector<Route> routes_;
};

// The seventeen controllers in their registration order, with the routes each family registers.
struct ControllerEntry {
  const char* Name;
  const char* ClassPath;
  void (*Register)(ControllerRoutes&);  // null while the family has no routes yet
};
const std::vector<ControllerEntry>& Controllers();

// The server's route index: every registered route of every controller, in the order above.
RouteTable BuildRouteTable();

}  // namespace varnek::host
