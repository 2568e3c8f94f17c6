#include "support/FakeHttpService.h"

#include <stdexcept>

namespace varnek::test {

FakeHttpService::FakeHttpService() {
  auto handler = [this](const httplib::Request& request, httplib::Response& response) { Handle(request, response); };
  const char* any = R"([\s\S]*)";
  FServer.Get(any, handler);
  FServer.Post(any, handler);
  FServer.Put(any, handler);
  FServer.Patch(any, handler);
  FServer.Delete(any, handler);
  FServer.Options(any, handler);
  FPort = FServer.bind_to_any_port("127.0.0.1");
  if (FPort <= 0) throw std::runtime_error("fake service: cannot bind");
  FThread = std::thread([this] { FServer.listen_after_bind(); });
  // stop() is ignored until the serving loop runs: wait for it.
  while (!FServer.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeHttpService::~FakeHttpService() {
  {
    std::lock_guard lock(FMutex);
    FStopping = true;
  }
  FChanged.notify_all();
  FServer.stop();
  FThread.join();
}

void FakeHttpService::SetReply(const std::string& method, const std::string& path, Reply reply) {
  std::lock_guard lock(FMutex);
  FReplies[{method, path}] = std::move(reply);
}

void FakeHttpService::SetDefaultReply(Reply reply) {
  std::lock_guard lock(FMutex);
  FDefault = std::move(reply);
}

std::vector<FakeHttpService::Recorded> FakeHttpService::Requests() const {
  std::lock_guard lock(FMutex);
  return FRequests;
}

bool FakeHttpService::WaitForRequests(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(FMutex);
  return FChanged.wait_for(lock, timeout, [&] { return FRequests.size() >= count; });
}

void FakeHttpService::Handle(const httplib::Request& request, httplib::Response& response) {
  Reply reply;
  {
    std::unique_lock lock(FMutex);
    FRequests.push_back({request.method, request.path, request.params, request.headers, request.body});
    auto it = FReplies.find({request.method, request.path});
    reply = it == FReplies.end() ? FDefault : it->second;
    FChanged.notify_all();
    if (reply.Delay.count() > 0) FChanged.wait_for(lock, reply.Delay, [this] { return FStopping; });
  }
  response.status = reply.Status;
  response.set_content(reply.Body, reply.ContentType);
}

}  // namespace varnek::test
