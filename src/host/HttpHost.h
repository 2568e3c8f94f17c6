#pragma once
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

#include "common/Exceptions.h"
#include "host/RunSlots.h"
#include "host/Routes.h"

namespace varnek::host {

// The listening socket could not be set up (port in use, address not available).
class SocketError : public Error {
 public:
  using Error::Error;
  const char* ClassName() const override { return "ESocketError"; }
};

struct HostOptions {
  int threads = 64;                       // a keep-alive connection holds one of them while it is open
  int active_handlers = 16;                // routes running at once; more wait (each holds database attachments)
  size_t max_request_size = 104857600;      // larger bodies are refused with 413
  size_t initial_request_limit = 1024;      // requests in progress allowed until the first request arrives
  size_t request_limit = 4096;             // ... and from then on
  int listen_backlog = 200;
  size_t keep_alive_max_count = 1000;        // requests on one connection before it is closed
  time_t keep_alive_timeout_seconds = 5;     // idle time before a keep-alive connection is closed
  std::chrono::seconds read_timeout{30};   // longest wait for the next bytes of a request
  std::chrono::seconds write_timeout{30};  // longest wait for a client to take the next bytes of an answer
};

// The HTTP server: one listening socket, a pool of request threads, our route index on top of a catch-all
// handler. Requests in progress are counted per connection (queued or being served); beyond the limit a
// connection is answered 503 with the error object and closed.
class HttpHost {
 public:
  explicit HttpHost(RouteTable routes, HostOptions options = {});
  ~HttpHost();
  HttpHost(const HttpHost&) = delete;
  HttpHost& operator=(const HttpHost&) = delete;

  // Binds and listens on the address ("0.0.0.0": every IPv4 address); port 0 takes a free port. Returns the
  // port. Throws SocketError.
  int Bind(const std::string& address, int port);
  // Serves on a thread of its own until Stop.
  void Start();
  // Closes the listener and waits for the requests in progress to finish.
  void Stop();

  int Port() const { return port_; }
  size_t InProgress() const { return in_progress_.load(); }

 private:
  class LimitedTaskQueue;
  httplib::Server::HandlerResponse PreRouting(const httplib::Request& request, httplib::Response& response);
  void Dispatch(const httplib::Request& request, httplib::Response& response);

  RouteTable routes_;
  HostOptions options_;
  httplib::Server server_;
  int listen_socket_ = -1;
  int port_ = 0;
  std::atomic<size_t> in_progress_{0};
  std::atomic<size_t> limit_;
  std::atomic<bool> first_request_seen_{false};
  RunSlots run_slots_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable finished_changed_;
  bool finished_ = false;
};

}  // namespace varnek::host
