#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/Exceptions.h"
#include "host/Metrics.h"
#include "host/Routes.h"
#include "host/http/Server.h"

namespace spdlog {
class logger;
}

namespace varnek::host {

// The listening socket could not be set up (port in use, address not available).
class SocketError : public Error {
 public:
  using Error::Error;
  const char* ClassName() const override { return "ESocketError"; }
};

// Ties the work of each route's run (its database attachments) to what can stop it.
struct RouteWorkHooks {
  // Runs on the route's worker before the route; returns what asks that work to end, from another thread, when the
  // host gives up on the route (it must only ask, without blocking).
  std::function<std::function<void()>()> begin;
  // Runs on the route's worker after the route.
  std::function<void()> end;
};

struct HostOptions {
  // Routes that need a run place (see RunPlace) running at once; more wait their turn (each holds database
  // attachments). A route waiting on an outside service gives its place back meanwhile.
  int active_handlers = 16;
  // How long a route may take (waiting for its place included, its waits on outside services left out). Past it the
  // host gives up on the route: its client gets the route's failure channel, its place comes back, its work is asked
  // to end (route_work) and whatever it does afterwards is dropped.
  std::chrono::milliseconds route_limit{std::chrono::seconds(60)};
  RouteWorkHooks route_work;
  // Where each answer gets its line (see AccessLine); none when null.
  std::shared_ptr<spdlog::logger> access_log;
  // Connections, limits, deadlines and the worker pool of the HTTP layer.
  http::ServerOptions server;
};

// Runs a matched route's handler: its answer, or the error object of a failure that escapes it (logged).
Answer RunRoute(const Route& route, std::string_view method, std::string_view path, const Incoming& incoming);

// The HTTP server of the route table: our route index, Accept rule and error answers on top of the HTTP core.
class HttpHost {
 public:
  explicit HttpHost(HostOptions options, RouteTable routes = {});
  ~HttpHost();
  HttpHost(const HttpHost&) = delete;
  HttpHost& operator=(const HttpHost&) = delete;

  // Binds and listens on the address ("0.0.0.0": every IPv4 address); port 0 takes a free port. Returns the
  // port. Throws SocketError.
  int Bind(const std::string& address, int port);
  // The routes served from Start on; given after construction when they use clients built on Workers().
  void SetRoutes(RouteTable routes) { routes_ = std::move(routes); }
  void Start();
  // Stops accepting, cancels the waits on outside services, lets the routes running finish and answer within the
  // server's stop grace, gives up on those still running, and closes every connection.
  void Stop();

  int Port() const { return port_; }
  std::size_t InProgress() const { return server_->InProgress(); }
  http::ServerFigures Figures() const { return server_->Figures(); }
  const RequestMetrics& Requests() const { return requests_; }
  // The pool the routes run on; clients of outside services built on it wait without holding a route's place.
  http::WorkerPool& Workers() { return server_->Workers(); }

 private:
  http::Response Dispatch(http::Request& request);
  http::Response Refuse(http::Refusal refusal, const http::Request* head) const;
  bool NeedsPlace(const http::Request& request) const;
  http::Response GiveUpAnswer(const Route& route, http::GiveUpCause cause) const;
  void OnServed(const http::Served& served);

  RouteTable routes_;
  HostOptions options_;
  RequestMetrics requests_;
  std::unique_ptr<http::Server> server_;
  int port_ = 0;
};

}  // namespace varnek::host
