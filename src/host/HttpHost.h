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
#include "common/RunSlots.h"
#include "host/Routes.h"

namespace varnek::host {

// The listening socket could not be set up (port in use, address not available).
class ESocketError : public EVarnekError {
 public:
  using EVarnekError::EVarnekError;
  const char* ClassName() const override { return "ESocketError"; }
};

struct HostOptions {
  int Threads = 64;                       // a keep-alive connection holds one of them while it is open
  int ActiveHandlers = 16;                // routes running at once; more wait (each holds database attachments)
  size_t MaxRequestSize = 104857600;      // larger bodies are refused with 413
  size_t InitialRequestLimit = 1024;      // requests in progress allowed until the first request arrives
  size_t RequestLimit = 4096;             // ... and from then on
  int ListenBacklog = 200;
  size_t KeepAliveMaxCount = 1000;        // requests on one connection before it is closed
  time_t KeepAliveTimeoutSeconds = 5;     // idle time before a keep-alive connection is closed
  std::chrono::seconds ReadTimeout{30};   // longest wait for the next bytes of a request
  std::chrono::seconds WriteTimeout{30};  // longest wait for a client to take the next bytes of an answer
};

// The HTTP server: one listening socket, a pool of request threads, our route index on top of a catch-all
// handler. Requests in progress are counted per connection (queued or being served); beyond the limit a
// connection is answered 503 with the error object and closed.
class THttpHost {
 public:
  explicit THttpHost(RouteTable routes, HostOptions options = {});
  ~THttpHost();
  THttpHost(const THttpHost&) = delete;
  THttpHost& operator=(const THttpHost&) = delete;

  // Binds and listens on the address ("0.0.0.0": every IPv4 address); port 0 takes a free port. Returns the
  // port. Throws ESocketError.
  int Bind(const std::string& address, int port);
  // Serves on a thread of its own until Stop.
  void Start();
  // Closes the listener and waits for the requests in progress to finish.
  void Stop();

  int Port() const { return FPort; }
  size_t InProgress() const { return FInProgress.load(); }

 private:
  class LimitedTaskQueue;
  httplib::Server::HandlerResponse PreRouting(const httplib::Request& request, httplib::Response& response);
  void Dispatch(const httplib::Request& request, httplib::Response& response);

  RouteTable FRoutes;
  HostOptions FOptions;
  httplib::Server FServer;
  int FListenSocket = -1;
  int FPort = 0;
  std::atomic<size_t> FInProgress{0};
  std::atomic<size_t> FLimit;
  std::atomic<bool> FFirstRequestSeen{false};
  TRunSlots FRunSlots;
  std::thread FThread;
  std::mutex FMutex;
  std::condition_variable FFinishedChanged;
  bool FFinished = false;
};

}  // namespace varnek::host
