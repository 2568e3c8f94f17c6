/*
 * Puts the route table on top of the HTTP core. The constructor gives the server four callbacks.
 * Dispatch runs a matched route on a worker. Refuse answers requests the core rejects before any
 * route is chosen. NeedsPlace, on an I/O thread, decides whether a route takes a bounded run place
 * and plans its give-up answer. OnServed records metrics and the access line after each answer.
 * Each callback matches the route again from the request's method, path and Accept, and RunRoute
 * turns any failure escaping a handler into an error object.
 */
#include "host/HttpHost.h"

#include <fmt/printf.h>
#include <spdlog/spdlog.h>

#include "common/HttpErrors.h"
#include "common/TextUtils.h"
#include "host/AccessLog.h"
#include "host/ErrorAnswers.h"

namespace varnek::host {

namespace {

constexpr const char* kServerBusy = "Too many requests in progress";
constexpr const char* kRequestUnfinished = "Request not finished in time";
constexpr const char* kRouteTooLong = "Operazione interrotta: non completata entro %d secondi";
constexpr const char* kServerStopping = "Operazione interrotta: il server si sta fermando";
constexpr const char* kClassRouteTimeout = "ERouteTimeout";
constexpr const char* kClassServerStopping = "EServerStopping";
// Failure texts can hold what a client sent: logs keep their start only.
constexpr size_t kLoggedTextLength = 300;

// Takes the answer by value because it moves every part out. Content-Type goes in only when set,
// ahead of the answer's own headers.
http::Response ToResponse(Answer answer) {
  http::Response response;
  response.status = answer.status;
  response.reason = std::move(answer.reason);
  if (!answer.content_type.empty()) response.headers.Add("Content-Type", std::move(answer.content_type));
  for (auto& [name, value] : answer.headers) response.headers.Add(std::move(name), std::move(value));
  response.body = std::move(answer.body);
  response.file = std::move(answer.file);
  response.close = answer.close;
  return response;
}

// The route's work, tied to what stops it, for the length of the route's run on its worker.
class RouteWork {
 public:
  // The begin hook runs when Dispatch builds this object. The stop function it returns stays empty
  // when there is no begin hook.
  explicit RouteWork(const RouteWorkHooks& hooks) : hooks_(hooks) {
    if (hooks_.begin) stop_ = hooks_.begin();
  }
  // Runs the end hook when Dispatch returns. RunRoute catches every failure, so this comes after
  // the answer is built in each case.
  ~RouteWork() {
    if (hooks_.end) hooks_.end();
  }
  RouteWork(const RouteWork&) = delete;
  RouteWork& operator=(const RouteWork&) = delete;

  const std::function<void()>& Stop() const { return stop_; }

 private:
  // A reference into options_.route_work, so a RouteWork must not outlive the host.
  const RouteWorkHooks& hooks_;
  std::function<void()> stop_;
};

}  // namespace

// server_ is declared after options_, routes_ and requests_, so it is built from the final options
// and destroyed before the members its callbacks read. run_places is at least 1, even when
// active_handlers is 0 or negative.
HttpHost::HttpHost(HostOptions options, RouteTable routes) : routes_(std::move(routes)), options_(std::move(options)) {
  options_.server.server_name = kServerName;
  // Each running route holds one or two database attachments (about 1.5 MiB each): a bounded number run at once,
  // the others wait their turn without holding a worker.
  options_.server.run_places = std::max(1, options_.active_handlers);
  options_.server.handler_limit = options_.route_limit;
  server_ = std::make_unique<http::Server>(
      options_.server, [this](http::Request& request) { return Dispatch(request); },
      [this](http::Refusal refusal, const http::Request* head) { return Refuse(refusal, head); },
      [this](const http::Request& request) { return NeedsPlace(request); },
      [this](const http::Served& served) { OnServed(served); });
}

// Stops the server before any member goes away, so no callback runs on a half-destroyed host.
HttpHost::~HttpHost() { Stop(); }

// Turns the core's socket failure into the host's SocketError. port_ keeps the port actually
// bound: port 0 yields the free port chosen.
int HttpHost::Bind(const std::string& address, int port) {
  try {
    port_ = server_->Bind(address, port);
  } catch (const http::SocketError& error) {
    throw SocketError(error.what());
  }
  return port_;
}

void HttpHost::Start() { server_->Start(); }

void HttpHost::Stop() { server_->Stop(); }

// The status always comes from the refusal kind. Body-size refusals answer as plain text, stage 1
// for the declared length and 2 for the bytes read. kMalformed leaves the switch and gets the
// generic bad-request object.
http::Response HttpHost::Refuse(http::Refusal refusal, const http::Request* head) const {
  const int status = http::StatusOf(refusal);
  switch (refusal) {
    case http::Refusal::kBodyTooLargeDeclared:
      return ToResponse(TextAnswer(RequestTooLargeText(options_.server.max_body, 1), status));
    case http::Refusal::kBodyTooLargeRead:
      return ToResponse(TextAnswer(RequestTooLargeText(options_.server.max_body, 2), status));
    case http::Refusal::kBusy:
      return ToResponse(ErrorObjectAnswer(status, kServerBusy, kClassServerBusy));
    case http::Refusal::kUnsupportedEncoding:
      return ToResponse(ErrorObjectAnswer(status, "Content-Encoding not supported", "EUnsupportedEncoding"));
    case http::Refusal::kHeaderTooLarge:
      return ToResponse(ErrorObjectAnswer(status, "Request header too large", "EHeaderTooLarge"));
    case http::Refusal::kUrlTooLong:
      return ToResponse(ErrorObjectAnswer(status, "Request target too long", "EUrlTooLong"));
    case http::Refusal::kTimeout:
      return ToResponse(ErrorObjectAnswer(status, "Request not received in time", "ERequestTimeout"));
    case http::Refusal::kUnfinished:
      return ToResponse(ErrorObjectAnswer(status, kRequestUnfinished, kClassRouteTimeout));
    case http::Refusal::kMalformed:
      break;
  }
  return ToResponse(ErrorObjectAnswer(status, "Malformed request", "EBadRequest"));
}

// Runs on an I/O thread before the route is queued: a route given up on while it waits for its place answers through
// its own failure channel too.
bool HttpHost::NeedsPlace(const http::Request& request) const {
  const Route* route = routes_.Match(request.method, request.path, request.headers.Find("Accept"));
  // An unmatched request needs no place and plans no give-up; Dispatch will answer it 404.
  if (route == nullptr) return false;
  http::PlanGiveUp({[this, route](http::GiveUpCause cause) { return GiveUpAnswer(*route, cause); }, nullptr});
  return route->run_place == RunPlace::kNeeded;
}

// A time-limit message carries route_limit in whole seconds, truncated: 90500 ms shows 90. Any
// other cause means the server is stopping. The route's own failure channel wins; otherwise the
// answer is a 503 error object whose kind tells the two causes apart.
http::Response HttpHost::GiveUpAnswer(const Route& route, http::GiveUpCause cause) const {
  const bool too_long = cause == http::GiveUpCause::kTimeLimit;
  const std::string message =
      too_long ? fmt::sprintf(
                     kRouteTooLong,
                     static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(options_.route_limit).count()))
               : std::string(kServerStopping);
  spdlog::warn("{} {}: {}", route.method, route.FullPath(), message);
  if (route.failure_answer) return ToResponse(route.failure_answer(message));
  return ToResponse(ErrorObjectAnswer(503, message, too_long ? kClassRouteTimeout : kClassServerStopping));
}

http::Response HttpHost::Dispatch(http::Request& request) {
  const std::string* accept = request.headers.Find("Accept");
  const Route* route = routes_.Match(request.method, request.path, accept);
  // Accept takes part in the match, so a known path with a non-matching Accept also gets 404.
  if (route == nullptr) return ToResponse(ShortErrorAnswer(404, "Not Found", kClassNotFound, accept));
  const RouteWork work(options_.route_work);
  // Plans the give-up again, now with the work's stop function, so giving up also asks the route's
  // database work to end.
  http::PlanGiveUp({[this, route](http::GiveUpCause cause) { return GiveUpAnswer(*route, cause); }, work.Stop()});
  return ToResponse(RunRoute(*route, request.method, request.path,
                             {request.headers.Find("Content-Type"), request.body, request.peer}));
}

// Runs on an I/O thread after each answer. The route is matched again: refusals and give-ups count under their route
// too.
void HttpHost::OnServed(const http::Served& served) {
  // The status is labelled under the route's full path, and unmatched paths go under kOtherRoute
  // so invented paths add no series. The access line is written only when a logger is set.
  const Route* route = routes_.Match(served.method, served.path, served.accept ? &*served.accept : nullptr);
  requests_.Record(route != nullptr ? route->FullPath() : kOtherRoute, served.status, served.duration);
  if (options_.access_log) options_.access_log->info(AccessLine(served));
}

Answer RunRoute(const Route& route, std::string_view method, std::string_view path, const Incoming& incoming) {
  // HttpError keeps its own status and kind and logs a warning. Any other std::exception becomes
  // 500 with its kind name and logs an error. Anything else becomes 500 EUnknown. Path and message
  // are shortened in the logs only; the answer carries the full message.
  try {
    return route.handler(incoming);
  } catch (const HttpError& error) {
    spdlog::warn("{} {}: {}: {}", method, Abbreviated(path, kLoggedTextLength), error.ClassName(),
                 Abbreviated(error.what(), kLoggedTextLength));
    return ErrorObjectAnswer(error.StatusCode(), error.what(), error.ClassName());
  } catch (const std::exception& error) {
    const std::string class_name = KindName(error);
    spdlog::error("{} {}: {}: {}", method, Abbreviated(path, kLoggedTextLength), class_name,
                  Abbreviated(error.what(), kLoggedTextLength));
    return ErrorObjectAnswer(500, error.what(), class_name);
  } catch (...) {
    spdlog::error("{} {}: unknown failure", method, Abbreviated(path, kLoggedTextLength));
    return ErrorObjectAnswer(500, "Unknown failure", "EUnknown");
  }
}

}  // namespace varnek::host
