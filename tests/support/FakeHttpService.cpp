#include "support/FakeHttpService.h"

#include <stdexcept>

namespace varnek::test {

FakeHttpService::FakeHttpService() {
  auto handler = [this](const httplib::Request& request, httplib::Response& response) { Handle(request, response); };
  const char* any = R"([\s\S]*)";
  server_.Get(any, handler);
  server_.Post(any, handler);
  server_.Put(any, handler);
  server_.Patch(any, handler);
  server_.Delete(any, handler);
  server_.Options(any, handler);
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("fake service: cannot bind");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // stop() is ignored until the serving loop runs: wait for it.
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeHttpService::~FakeHttpService() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  server_.stop();
  thread_.join();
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
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void FakeHttpService::Handle(const httplib::Request& request, httplib::Response& response) {
  Reply reply;
  {
    std::unique_lock lock(mutex_);
    requests_.push_back({request.method, request.path, request.params, request.headers, request.body});
    auto it = replies_.find({request.method, request.path});
    reply = it == replies_.end() ? default_ : it->second;
    changed_.notify_all();
    if (reply.delay.count() > 0) changed_.wait_for(lock, reply.delay, [this] { return stopping_; });
  }
  response.status = reply.status;
  response.set_content(reply.body, reply.content_type);
}

}  // namespace varnek::test
