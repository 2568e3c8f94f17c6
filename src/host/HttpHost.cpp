#include "host/HttpHost.h"

#include <algorithm>

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/HttpErrors.h"
#include "host/Action.h"
#include "host/ErrorAnswers.h"

namespace varnek::host {

namespace {

// Set for the connection a request thread is serving when that connection came in beyond the limit.
thread_local bool tRefuseConnection = false;

constexpr const char* kAnyPath = R"([\s\S]*)";
constexpr const char* kServerBusy = "Too many requests in progress";

// Declared body length above the limit. A length too long to be a number is above it too.
bool DeclaredLengthAbove(const httplib::Request& request, size_t limit) {
  if (!request.has_header("Content-Length")) return false;
  const std::string value = request.get_header_value("Content-Length");
  unsigned long long length = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return false;  // not a length: the HTTP layer rejects the request itself
    if (length > (~0ULL - 9) / 10) return true;
    length = length * 10 + static_cast<unsigned>(c - '0');
  }
  return length > limit;
}

void AnswerTooLarge(httplib::Response& response, size_t limit, int stage) {
  RenderText(response, RequestTooLargeText(limit, stage), 413);
  response.set_header("Connection", "close");
}

}  // namespace

// The request threads, with the count of connections in progress (queued or being served).
class THttpHost::LimitedTaskQueue : public httplib::TaskQueue {
 public:
  LimitedTaskQueue(THttpHost& host) : FHost(host), FPool(static_cast<size_t>(host.FOptions.Threads)) {}

  void enqueue(std::function<void()> fn) override {
    const bool refuse = FHost.FInProgress.fetch_add(1) + 1 > FHost.FLimit.load();
    FPool.enqueue([this, fn = std::move(fn), refuse] {
      tRefuseConnection = refuse;
      fn();
      tRefuseConnection = false;
      FHost.FInProgress.fetch_sub(1);
    });
  }
  void shutdown() override { FPool.shutdown(); }

 private:
  THttpHost& FHost;
  httplib::ThreadPool FPool;
};

THttpHost::THttpHost(RouteTable routes, HostOptions options)
    : FRoutes(std::move(routes)),
      FOptions(options),
      FLimit(options.InitialRequestLimit),
      FRunSlots(options.ActiveHandlers) {
  FServer.new_task_queue = [this] { return new LimitedTaskQueue(*this); };
  // Our own socket options replace the library's SO_REUSEPORT, which would let a second server share the port.
  FServer.set_socket_options([this](int socket) {
    int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    FListenSocket = socket;
  });
  FServer.set_tcp_nodelay(true);
  FServer.set_keep_alive_max_count(FOptions.KeepAliveMaxCount);
  FServer.set_keep_alive_timeout(FOptions.KeepAliveTimeoutSeconds);
  FServer.set_read_timeout(FOptions.ReadTimeout);
  FServer.set_write_timeout(FOptions.WriteTimeout);
  FServer.set_payload_max_length(FOptions.MaxRequestSize);
  FServer.set_default_headers({{"Server", kServerName}});
  FServer.set_pre_routing_handler(
      [this](const httplib::Request& request, httplib::Response& response) { return PreRouting(request, response); });
  // The library refuses a body it read beyond the payload limit (a chunked one) with an empty 413.
  FServer.set_error_handler(httplib::Server::HandlerWithResponse(
      [this](const httplib::Request&, httplib::Response& response) {
        if (response.status != 413 || !response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        AnswerTooLarge(response, FOptions.MaxRequestSize, 2);
        return httplib::Server::HandlerResponse::Handled;
      }));
  auto dispatch = [this](const httplib::Request& request, httplib::Response& response) { Dispatch(request, response); };
  FServer.Get(kAnyPath, dispatch);
  FServer.Post(kAnyPath, dispatch);
  FServer.Put(kAnyPath, dispatch);
  FServer.Patch(kAnyPath, dispatch);
  FServer.Delete(kAnyPath, dispatch);
  FServer.Options(kAnyPath, dispatch);
}

THttpHost::~THttpHost() {
  Stop();
  if (!FThread.joinable() && FListenSocket >= 0 && !FFinished) ::close(FListenSocket);
}

int THttpHost::Bind(const std::string& address, int port) {
  errno = 0;
  const bool bound = port == 0 ? (port = FServer.bind_to_any_port(address)) > 0 : FServer.bind_to_port(address, port);
  if (!bound) {
    const int error = errno;
    FListenSocket = -1;  // already closed by the library
    throw ESocketError(fmt::format("Could not bind socket on {}:{}{}{}", address, port, error ? ": " : "",
                                   error ? std::strerror(error) : ""));
  }
  // The library listens with a short queue; listening again on the bound socket sets ours.
  if (FListenSocket >= 0) ::listen(FListenSocket, FOptions.ListenBacklog);
  FPort = port;
  return port;
}

void THttpHost::Start() {
  FThread = std::thread([this] {
    FServer.listen_after_bind();
    std::lock_guard lock(FMutex);
    FFinished = true;
    FFinishedChanged.notify_all();
  });
}

void THttpHost::Stop() {
  if (!FThread.joinable()) return;
  std::unique_lock lock(FMutex);
  // The serving thread may not have entered its loop yet, and then the library ignores stop(): ask again.
  while (!FFinished) {
    FServer.stop();
    FFinishedChanged.wait_for(lock, std::chrono::milliseconds(20));
  }
  lock.unlock();
  FThread.join();
}

httplib::Server::HandlerResponse THttpHost::PreRouting(const httplib::Request& request,
                                                       httplib::Response& response) {
  if (!FFirstRequestSeen.exchange(true)) FLimit.store(FOptions.RequestLimit);
  if (tRefuseConnection) {
    RenderErrorObject(response, 503, kServerBusy, kClassServerBusy);
    response.set_header("Connection", "close");
    return httplib::Server::HandlerResponse::Handled;
  }
  if (DeclaredLengthAbove(request, FOptions.MaxRequestSize)) {
    AnswerTooLarge(response, FOptions.MaxRequestSize, 1);
    return httplib::Server::HandlerResponse::Handled;
  }
  return httplib::Server::HandlerResponse::Unhandled;
}

void THttpHost::Dispatch(const httplib::Request& request, httplib::Response& response) {
  if (request.body.size() > FOptions.MaxRequestSize) {
    AnswerTooLarge(response, FOptions.MaxRequestSize, 2);
    return;
  }
  const bool hasAccept = request.has_header("Accept");
  const std::string accept = hasAccept ? request.get_header_value("Accept") : std::string();
  const Route* route = FRoutes.Match(request.method, request.path, hasAccept ? &accept : nullptr);
  if (route == nullptr) {
    RenderShortError(response, 404, "Not Found", kClassNotFound, hasAccept ? &accept : nullptr);
    return;
  }
  // Each running route holds one or two database attachments (about 1.5 MiB each): a bounded number run at
  // once, the others wait their turn on their connection's thread.
  TRunSlots::Place place(FRunSlots);
  try {
    route->Handler(request, response);
  } catch (const EHttpError& error) {
    spdlog::warn("{} {}: {}: {}", request.method, request.path, error.ClassName(), error.what());
    RenderErrorObject(response, error.StatusCode(), error.what(), error.ClassName());
  } catch (const std::exception& error) {
    const std::string className = ClassNameOf(error);
    spdlog::error("{} {}: {}: {}", request.method, request.path, className, error.what());
    RenderErrorObject(response, 500, error.what(), className);
  } catch (...) {
    spdlog::error("{} {}: unknown failure", request.method, request.path);
    RenderErrorObject(response, 500, "Unknown failure", "EUnknown");
  }
}

}  // namespace varnek::host
