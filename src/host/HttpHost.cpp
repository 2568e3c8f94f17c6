#include "host/HttpHost.h"

#include <algorithm>

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/HttpErrors.h"
#include "host/ErrorAnswers.h"

namespace varnek::host {

namespace {

// Set for the connection a request thread is serving when that connection came in beyond the limit.
thread_local bool t_refuse_connection = false;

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

// Writes an answer of the route table into the HTTP library's response.
void Deliver(const Answer& answer, httplib::Response& response) {
  response.status = answer.status;
  response.headers.erase("Content-Type");
  response.set_content(answer.body, answer.content_type);
  if (answer.close) response.set_header("Connection", "close");
}

void AnswerTooLarge(httplib::Response& response, size_t limit, int stage) {
  Answer answer = TextAnswer(RequestTooLargeText(limit, stage), 413);
  answer.close = true;
  Deliver(answer, response);
}

}  // namespace

// The request threads, with the count of connections in progress (queued or being served).
class HttpHost::LimitedTaskQueue : public httplib::TaskQueue {
 public:
  LimitedTaskQueue(HttpHost& host) : host_(host), pool_(static_cast<size_t>(host.options_.threads)) {}

  void enqueue(std::function<void()> fn) override {
    const bool refuse = host_.in_progress_.fetch_add(1) + 1 > host_.limit_.load();
    pool_.enqueue([this, fn = std::move(fn), refuse] {
      t_refuse_connection = refuse;
      fn();
      t_refuse_connection = false;
      host_.in_progress_.fetch_sub(1);
    });
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  HttpHost& host_;
  httplib::ThreadPool pool_;
};

HttpHost::HttpHost(RouteTable routes, HostOptions options)
    : routes_(std::move(routes)),
      options_(options),
      limit_(options.initial_request_limit),
      run_slots_(options.active_handlers) {
  server_.new_task_queue = [this] { return new LimitedTaskQueue(*this); };
  // Our own socket options replace the library's SO_REUSEPORT, which would let a second server share the port.
  server_.set_socket_options([this](int socket) {
    int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    listen_socket_ = socket;
  });
  server_.set_tcp_nodelay(true);
  server_.set_keep_alive_max_count(options_.keep_alive_max_count);
  server_.set_keep_alive_timeout(options_.keep_alive_timeout_seconds);
  server_.set_read_timeout(options_.read_timeout);
  server_.set_write_timeout(options_.write_timeout);
  server_.set_payload_max_length(options_.max_request_size);
  server_.set_default_headers({{"Server", kServerName}});
  server_.set_pre_routing_handler(
      [this](const httplib::Request& request, httplib::Response& response) { return PreRouting(request, response); });
  // The library refuses a body it read beyond the payload limit (a chunked one) with an empty 413.
  server_.set_error_handler(httplib::Server::HandlerWithResponse(
      [this](const httplib::Request&, httplib::Response& response) {
        if (response.status != 413 || !response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        AnswerTooLarge(response, options_.max_request_size, 2);
        return httplib::Server::HandlerResponse::Handled;
      }));
  auto dispatch = [this](const httplib::Request& request, httplib::Response& response) { Dispatch(request, response); };
  server_.Get(kAnyPath, dispatch);
  server_.Post(kAnyPath, dispatch);
  server_.Put(kAnyPath, dispatch);
  server_.Patch(kAnyPath, dispatch);
  server_.Delete(kAnyPath, dispatch);
  server_.Options(kAnyPath, dispatch);
}

HttpHost::~HttpHost() {
  Stop();
  if (!thread_.joinable() && listen_socket_ >= 0 && !finished_) ::close(listen_socket_);
}

int HttpHost::Bind(const std::string& address, int port) {
  errno = 0;
  const bool bound = port == 0 ? (port = server_.bind_to_any_port(address)) > 0 : server_.bind_to_port(address, port);
  if (!bound) {
    const int error = errno;
    listen_socket_ = -1;  // already closed by the library
    throw SocketError(fmt::format("Could not bind socket on {}:{}{}{}", address, port, error ? ": " : "",
                                   error ? std::strerror(error) : ""));
  }
  // The library listens with a short queue; listening again on the bound socket sets ours.
  if (listen_socket_ >= 0) ::listen(listen_socket_, options_.listen_backlog);
  port_ = port;
  return port;
}

void HttpHost::Start() {
  thread_ = std::thread([this] {
    server_.listen_after_bind();
    std::lock_guard lock(mutex_);
    finished_ = true;
    finished_changed_.notify_all();
  });
}

void HttpHost::Stop() {
  if (!thread_.joinable()) return;
  std::unique_lock lock(mutex_);
  // The serving thread may not have entered its loop yet, and then the library ignores stop(): ask again.
  while (!finished_) {
    server_.stop();
    finished_changed_.wait_for(lock, std::chrono::milliseconds(20));
  }
  lock.unlock();
  thread_.join();
}

httplib::Server::HandlerResponse HttpHost::PreRouting(const httplib::Request& request,
                                                       httplib::Response& response) {
  if (!first_request_seen_.exchange(true)) limit_.store(options_.request_limit);
  if (t_refuse_connection) {
    Answer answer = ErrorObjectAnswer(503, kServerBusy, kClassServerBusy);
    answer.close = true;
    Deliver(answer, response);
    return httplib::Server::HandlerResponse::Handled;
  }
  if (DeclaredLengthAbove(request, options_.max_request_size)) {
    AnswerTooLarge(response, options_.max_request_size, 1);
    return httplib::Server::HandlerResponse::Handled;
  }
  return httplib::Server::HandlerResponse::Unhandled;
}

void HttpHost::Dispatch(const httplib::Request& request, httplib::Response& response) {
  if (request.body.size() > options_.max_request_size) {
    AnswerTooLarge(response, options_.max_request_size, 2);
    return;
  }
  const bool has_accept = request.has_header("Accept");
  const std::string accept = has_accept ? request.get_header_value("Accept") : std::string();
  const Route* route = routes_.Match(request.method, request.path, has_accept ? &accept : nullptr);
  if (route == nullptr) {
    Deliver(ShortErrorAnswer(404, "Not Found", kClassNotFound, has_accept ? &accept : nullptr), response);
    return;
  }
  // Each running route holds one or two database attachments (about 1.5 MiB each): a bounded number run at
  // once, the others wait their turn on their connection's thread.
  RunSlots::Place place(run_slots_);
  const bool has_content_type = request.has_header("Content-Type");
  const std::string content_type = has_content_type ? request.get_header_value("Content-Type") : std::string();
  const Incoming incoming{has_content_type ? &content_type : nullptr, request.body};
  try {
    Deliver(route->handler(incoming), response);
  } catch (const HttpError& error) {
    spdlog::warn("{} {}: {}: {}", request.method, request.path, error.ClassName(), error.what());
    Deliver(ErrorObjectAnswer(error.StatusCode(), error.what(), error.ClassName()), response);
  } catch (const std::exception& error) {
    const std::string class_name = KindName(error);
    spdlog::error("{} {}: {}: {}", request.method, request.path, class_name, error.what());
    Deliver(ErrorObjectAnswer(500, error.what(), class_name), response);
  } catch (...) {
    spdlog::error("{} {}: unknown failure", request.method, request.path);
    Deliver(ErrorObjectAnswer(500, "Unknown failure", "EUnknown"), response);
  }
}

}  // namespace varnek::host
