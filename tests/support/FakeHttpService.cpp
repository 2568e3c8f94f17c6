/*
 * Runs an HTTP server on a loopback port that the OS picks and sends every request to Handle,
 * which records it and picks the scripted reply. The setters, Requests, WaitForRequests and Handle
 * all work under one mutex. One condition variable wakes both the tests waiting for a request
 * count and the handlers sleeping out a delay. The destructor sets stopping_ and notifies before
 * it stops the server, so delayed handlers return at once.
 */
#include "support/FakeHttpService.h"

#include <stdexcept>

namespace varnek::test {

namespace {

// Enough workers for every request a test keeps waiting on a delayed reply.
constexpr int kWorkers = 128;

// Returns -1 for any character that is not a hex digit, so the caller can keep a malformed escape
// as plain text.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// '+' becomes a space and "%41" becomes 'A'; a '%' without two hex digits after it, as in "%4" or
// "%zz", is copied unchanged.
std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Splits the text after the first '?' on '&'. "a=1&&b&a=2" gives a→1, b→"" and a→2: the empty pair
// is skipped, a key without '=' gets an empty value, and repeated keys are all kept.
RecordedQuery QueryOf(std::string_view target) {
  RecordedQuery query;
  const size_t mark = target.find('?');
  if (mark == std::string_view::npos) return query;
  std::string_view rest = target.substr(mark + 1);
  while (!rest.empty()) {
    const std::string_view pair = rest.substr(0, rest.find('&'));
    // With no '&' left, the pair is the whole rest and rest becomes empty, which ends the loop.
    rest = pair.size() < rest.size() ? rest.substr(pair.size() + 1) : std::string_view();
    if (pair.empty()) continue;
    const size_t equals = pair.find('=');
    query.emplace(PercentDecoded(pair.substr(0, equals)),
                  equals == std::string_view::npos ? std::string() : PercentDecoded(pair.substr(equals + 1)));
  }
  return query;
}

}  // namespace

FakeHttpService::FakeHttpService() {
  http::ServerOptions options;
  options.workers = kWorkers;
  options.io_threads = 1;
  server_ = std::make_unique<http::Server>(
      options, [this](http::Request& request) { return Handle(request); },
      [](http::Refusal, const http::Request*) { return http::Response{}; });
  try {
    // Port 0 asks the OS for any free port; Bind returns the one it chose.
    port_ = server_->Bind("127.0.0.1", 0);
  } catch (const http::SocketError& error) {
    throw std::runtime_error(std::string("fake service: ") + error.what());
  }
  server_->Start();
}

FakeHttpService::~FakeHttpService() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock so that a handler's delay predicate sees it when it wakes.
    stopping_ = true;
  }
  changed_.notify_all();
  server_->Stop();
}

void FakeHttpService::SetReply(const std::string& method, const std::string& path, Reply reply) {
  std::lock_guard lock(mutex_);
  replies_[{method, path}] = std::move(reply);
}

void FakeHttpService::SetDefaultReply(Reply reply) {
  std::lock_guard lock(mutex_);
  default_ = std::move(reply);
}

std::vector<FakeHttpService::Recorded> FakeHttpService::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool FakeHttpService::WaitForRequests(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // Returns the predicate's final value: true as soon as the count is reached, false if the
  // time-out passes first.
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

http::Response FakeHttpService::Handle(const http::Request& request) {
  Reply reply;
  {
    std::unique_lock lock(mutex_);
    Recorded recorded{request.method, request.path, QueryOf(request.target), {}, request.body};
    for (const http::Field& field : request.headers) recorded.headers.emplace(field.name, field.value);
    requests_.push_back(std::move(recorded));
    auto it = replies_.find({request.method, request.path});
    // The reply is copied so it can still be used after the lock is released, even if SetReply
    // changes the map meanwhile.
    reply = it == replies_.end() ? default_ : it->second;
    // Notified after the push so WaitForRequests sees the new count.
    changed_.notify_all();
    // wait_for releases the mutex while it sleeps, so other requests are still recorded during the
    // delay; it ends early once stopping_ is set.
    if (reply.delay.count() > 0) changed_.wait_for(lock, reply.delay, [this] { return stopping_; });
  }
  http::Response response;
  response.status = reply.status;
  response.headers.Add("Content-Type", reply.content_type);
  response.body = reply.body;
  return response;
}

}  // namespace varnek::test
