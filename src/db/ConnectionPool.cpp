#include "db/ConnectionPool.h"

#include "db/FbApi.h"

namespace varnek {

using Clock = std::chrono::steady_clock;

ConnectionPool& ConnectionPool::Instance() {
  // Never destroyed: attachments must not be closed after the client library has shut down.
  static ConnectionPool* pool = new ConnectionPool();
  return *pool;
}

void ConnectionPool::Configure(const Settings& settings) {
  std::vector<Firebird::IAttachment*> toClose;
  {
    std::lock_guard lock(FMutex);
    FSettings = settings;
    if (!settings.Enabled) {
      for (auto& [key, list] : FIdle)
        for (auto& idle : list) toClose.push_back(idle.Attachment);
      FIdle.clear();
    }
  }
  for (auto* attachment : toClose) Detach(attachment);
  FWake.notify_all();
}

ConnectionPool::Settings ConnectionPool::CurrentSettings() const {
  std::lock_guard lock(FMutex);
  return FSettings;
}

Firebird::IAttachment* ConnectionPool::Attach(const std::string& name, const std::vector<unsigned char>& dpb) {
  fb::Status status;
  Firebird::IAttachment* attachment =
      fb::Provider()->attachDatabase(&status, name.c_str(), static_cast<unsigned>(dpb.size()), dpb.data());
  status.Check();
  return attachment;
}

bool ConnectionPool::Ping(Firebird::IAttachment* attachment) {
  fb::Status status;
  attachment->ping(&status);
  return !status.Failed();
}

void ConnectionPool::Detach(Firebird::IAttachment* attachment) {
  fb::Status status;
  attachment->detach(&status);
  if (status.Failed()) {
    // A broken attachment cannot detach cleanly; drop our handle all the same.
    status.Clear();
    attachment->release();
  }
}

Firebird::IAttachment* ConnectionPool::Acquire(const std::string& name, const std::string& dpbKey,
                                               const std::vector<unsigned char>& dpb) {
  const std::string key = name + '\x1f' + dpbKey;
  for (;;) {
    Idle candidate{};
    bool validate = false;
    {
      std::lock_guard lock(FMutex);
      auto it = FIdle.find(key);
      if (!FSettings.Enabled || it == FIdle.end() || it->second.empty()) break;
      candidate = it->second.back();  // most recently used: warmest caches
      it->second.pop_back();
      validate = candidate.Suspect || Clock::now() - candidate.Since >= FSettings.ValidateAfterIdle;
    }
    if (!validate || Ping(candidate.Attachment)) {
      std::lock_guard lock(FMutex);
      ++FStats.Reused;
      return candidate.Attachment;
    }
    Detach(candidate.Attachment);
    std::lock_guard lock(FMutex);
    ++FStats.Discarded;
  }
  Firebird::IAttachment* attachment = Attach(name, dpb);
  std::lock_guard lock(FMutex);
  ++FStats.Attached;
  return attachment;
}

void ConnectionPool::Release(const std::string& name, const std::string& dpbKey, Firebird::IAttachment* attachment,
                             bool suspect) {
  if (suspect && !Ping(attachment)) {
    Detach(attachment);
    std::lock_guard lock(FMutex);
    ++FStats.Discarded;
    return;
  }
  {
    std::lock_guard lock(FMutex);
    auto& list = FIdle[name + '\x1f' + dpbKey];
    if (FSettings.Enabled && !FStopping && list.size() < FSettings.MaxIdlePerDatabase) {
      list.push_back({attachment, Clock::now(), false});
      StartReaperLocked();
      return;
    }
  }
  Detach(attachment);
}

void ConnectionPool::StartReaperLocked() {
  if (!FReaper.joinable()) FReaper = std::thread([this] { ReaperLoop(); });
}

std::vector<Firebird::IAttachment*> ConnectionPool::TakeExpiredLocked(Clock::time_point now) {
  std::vector<Firebird::IAttachment*> expired;
  for (auto it = FIdle.begin(); it != FIdle.end();) {
    auto& list = it->second;
    std::erase_if(list, [&](const Idle& idle) {
      if (now - idle.Since < FSettings.IdleTimeout) return false;
      expired.push_back(idle.Attachment);
      return true;
    });
    it = list.empty() ? FIdle.erase(it) : std::next(it);
  }
  FStats.Expired += expired.size();
  return expired;
}

void ConnectionPool::ReaperLoop() {
  std::unique_lock lock(FMutex);
  while (!FStopping) {
    auto period = std::max<std::chrono::milliseconds>(FSettings.IdleTimeout / 4, std::chrono::milliseconds(50));
    FWake.wait_for(lock, period);
    if (FStopping) break;
    auto expired = TakeExpiredLocked(Clock::now());
    lock.unlock();
    for (auto* attachment : expired) Detach(attachment);
    lock.lock();
  }
}

void ConnectionPool::CloseIdle() {
  std::vector<Firebird::IAttachment*> toClose;
  {
    std::lock_guard lock(FMutex);
    for (auto& [key, list] : FIdle)
      for (auto& idle : list) toClose.push_back(idle.Attachment);
    FIdle.clear();
  }
  for (auto* attachment : toClose) Detach(attachment);
}

void ConnectionPool::Shutdown() {
  {
    std::lock_guard lock(FMutex);
    FStopping = true;
  }
  FWake.notify_all();
  if (FReaper.joinable()) FReaper.join();
  CloseIdle();
}

ConnectionPool::Stats ConnectionPool::CurrentStats() const {
  std::lock_guard lock(FMutex);
  return FStats;
}

size_t ConnectionPool::IdleCount() const {
  std::lock_guard lock(FMutex);
  size_t count = 0;
  for (auto& [key, list] : FIdle) count += list.size();
  return count;
}

}  // namespace varnek
