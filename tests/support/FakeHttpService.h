#pragma once
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/http/Server.h"
#include "support/Headers.h"

namespace varnek::test {

using RecordedQuery = std::multimap<std::string, std::string>;

// An outside HTTP service (print service, machine-side service, relay) played on 127.0.0.1 at a free port.
// It records every request and answers with the reply scripted for its method and path, or with the default
// reply (404, empty) when none is.
class FakeHttpService {
 public:
  struct Reply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::chrono::milliseconds delay{0};  // wait before answering, to make a client time out
  };
  struct Recorded {
    std::string method;
    std::string path;     // without the query
    RecordedQuery query;  // percent-decoded
    Headers headers;
    std::string body;
  };

  FakeHttpService();
  ~FakeHttpService();  // cuts pending delays short and stops
  FakeHttpService(const FakeHttpService&) = delete;
  FakeHttpService& operator=(const FakeHttpService&) = delete;

  int Port() const { return port_; }
  std::string Host() const { return "127.0.0.1"; }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // The reply for every later request with this method and path (the path compared exactly).
  void SetReply(const std::string& method, const std::string& path, Reply reply);
  void SetDefaultReply(Reply reply);

  std::vector<Recorded> Requests() const;
  // Waits until at least `count` requests have arrived; false after the time-out.
  bool WaitForRequests(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

 private:
  http::Response Handle(const http::Request& request);

  std::unique_ptr<http::Server> server_;
  int port_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::pair<std::string, std::string>, Reply> replies_;
  Reply default_{404, "", "text/plain", std::chrono::milliseconds(0)};
  std::vector<Recorded> requests_;
  bool stopping_ = false;
};

}  // namespace varnek::test
