#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/http/Server.h"

// Helpers shared by the HTTP core's tests: raw sockets on 127.0.0.1, a server with short deadlines, a gate to hold
// handlers, and a listener that never answers.
namespace varnek::http::testing {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

inline sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// The value of a field, or "(none)", so that a missing field fails a comparison instead of the test.
inline std::string ValueOf(const Fields& fields, std::string_view name) {
  const std::string* value = fields.Find(name);
  return value != nullptr ? *value : "(none)";
}

struct RawAnswer {
  int status = 0;
  std::string reason;
  Fields headers;
  std::string body;
};

// A blocking client connection that speaks raw bytes, to send what a well-behaved client never would.
class RawConnection {
 public:
  // `from`: the client's own loopback address ("127.0.0.2"), to stand for another client.
  explicit RawConnection(int port, const char* from = nullptr) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address = Loopback(port);
    sockaddr_in own = Loopback(0);
    if (from != nullptr) inet_pton(AF_INET, from, &own.sin_addr);
    if (fd_ < 0 || (from != nullptr && bind(fd_, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0) ||
        connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("cannot connect to the test server");
    }
  }
  ~RawConnection() { close(fd_); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // False once the server has closed the connection.
  bool Send(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
  }

  // The next answer (its body read by Content-Length), or nothing when the connection ends or stays silent.
  std::optional<RawAnswer> ReadAnswer(std::chrono::milliseconds timeout = 2s) {
    Clock::time_point deadline = Clock::now() + timeout;
    size_t head_end;
    while ((head_end = received_.find("\r\n\r\n")) == std::string::npos) {
      if (!Receive(deadline)) return std::nullopt;
    }
    RawAnswer answer = ParseHead(received_.substr(0, head_end + 2));
    const std::string* length = answer.headers.Find("Content-Length");
    size_t body_size = length ? std::stoul(*length) : 0;
    size_t body_start = head_end + 4;
    while (received_.size() < body_start + body_size) {
      if (!Receive(deadline)) return std::nullopt;
    }
    answer.body = received_.substr(body_start, body_size);
    received_.erase(0, body_start + body_size);
    return answer;
  }

  // True when the server closes the connection within `timeout`, whatever it still sends before.
  bool ClosedWithin(std::chrono::milliseconds timeout = 2s) {
    Clock::time_point deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
      if (!Receive(deadline)) return Clock::now() < deadline;
    }
    return false;
  }

 private:
  // False when the connection ended or the deadline passed.
  bool Receive(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd ready{fd_, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    char chunk[16384];
    ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    received_.append(chunk, static_cast<size_t>(got));
    return true;
  }

  static RawAnswer ParseHead(const std::string& head) {
    RawAnswer answer;
    size_t line_end = head.find("\r\n");
    std::string status_line = head.substr(0, line_end);
    answer.status = std::atoi(status_line.substr(9, 3).c_str());
    answer.reason = status_line.size() > 13 ? status_line.substr(13) : "";
    for (size_t start = line_end + 2; start < head.size();) {
      size_t end = head.find("\r\n", start);
      std::string line = head.substr(start, end - start);
      size_t colon = line.find(':');
      answer.headers.Add(line.substr(0, colon), line.substr(line.find_first_not_of(' ', colon + 1)));
      start = end + 2;
    }
    return answer;
  }

  int fd_;
  std::string received_;
};

// A port that accepts connections (the kernel completes them) and never answers.
class SilentListener {
 public:
  SilentListener() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address = Loopback(0);
    socklen_t size = sizeof address;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd_, 64) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      throw std::runtime_error("cannot open the silent listener");
    }
    port_ = ntohs(address.sin_port);
  }
  ~SilentListener() { close(fd_); }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/relay"; }

 private:
  int fd_;
  int port_ = 0;
};

// A port on which nothing listens.
inline int ClosedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(0);
  socklen_t size = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), size);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

// Holds handlers until opened, and counts those that have arrived.
class Gate {
 public:
  void Pass() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool WaitForArrivals(int count, std::chrono::milliseconds timeout = 2s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return arrived_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrived_ = 0;
  bool open_ = false;
};

inline const char* NameOf(Refusal refusal) {
  switch (refusal) {
    case Refusal::kMalformed:
      return "malformed";
    case Refusal::kHeaderTooLarge:
      return "header too large";
    case Refusal::kUrlTooLong:
      return "url too long";
    case Refusal::kBodyTooLargeDeclared:
      return "body too large declared";
    case Refusal::kBodyTooLargeRead:
      return "body too large read";
    case Refusal::kUnsupportedEncoding:
      return "unsupported encoding";
    case Refusal::kBusy:
      return "busy";
    case Refusal::kTimeout:
      return "timeout";
    case Refusal::kUnfinished:
      return "unfinished";
  }
  return "?";
}

// Names the refusal in the body, so that a test can tell apart two refusals with the same status.
inline Response RenderRefusalName(Refusal refusal, const Request*) {
  Response response;
  response.headers.Add("Content-Type", "text/plain");
  response.body = NameOf(refusal);
  return response;
}

inline Response Echo(Request& request) {
  Response response;
  response.headers.Add("Content-Type", "text/plain");
  response.body = request.method + " " + request.path + " " + request.body;
  return response;
}

// Deadlines of a few hundred milliseconds, so that every test ends within seconds.
inline ServerOptions QuickOptions() {
  ServerOptions options;
  options.io_threads = 1;
  options.workers = 4;
  options.header_deadline = 2s;
  options.body_min_deadline = 2s;
  options.idle_timeout = 2s;
  options.write_timeout = 2s;
  options.stop_grace = 2s;
  return options;
}

// A started server on 127.0.0.1 and a free port, with refusals named in their bodies.
class TestServer {
 public:
  explicit TestServer(Handler handler = Echo, ServerOptions options = QuickOptions(), PlaceRule needs_place = {})
      : server_(std::move(options), std::move(handler), RenderRefusalName, std::move(needs_place)) {
    server_.Bind("127.0.0.1", 0);
    server_.Start();
  }

  int Port() const { return server_.Port(); }
  Server& server() { return server_; }
  std::string Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(Port()) + std::string(path);
  }

 private:
  Server server_;
};

inline std::string Post(std::string_view path, std::string_view body, std::string_view more_fields = "") {
  return "POST " + std::string(path) + " HTTP/1.1\r\nHost: t\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n" + std::string(more_fields) + "\r\n" + std::string(body);
}

}  // namespace varnek::http::testing
