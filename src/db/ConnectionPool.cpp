/*
 * Lends Firebird attachments, kept per database name plus credentials key in lists of idle
 * entries. Acquire takes the most recent idle entry, pinging it first when it is marked suspect or
 * has sat idle too long; otherwise it attaches anew. Release and Discard undo what Acquire
 * counted. A reaper thread starts when the first attachment is kept, and closes entries that
 * outlive the idle time-out. Counters, settings and idle lists are shared under mutex_, and each
 * detach or ping happens with the mutex released, so a slow server does not hold up other threads.
 */
#include "db/ConnectionPool.h"

#include "db/FbApi.h"

namespace varnek::db {

using Clock = std::chrono::steady_clock;

ConnectionPool::ConnectionPool(const Settings& settings) : settings_(settings) {}

ConnectionPool::~ConnectionPool() { Shutdown(); }

void ConnectionPool::Configure(const Settings& settings) {
  // Turning the pool off closes every idle attachment. The notify wakes the reaper so that it
  // picks up a changed time-out in its next period.
  std::vector<Firebird::IAttachment*> to_close;
  {
    std::lock_guard lock(mutex_);
    settings_ = settings;
    if (!settings.enabled) {
      for (auto& [key, list] : idle_)
        for (auto& idle : list) to_close.push_back(idle.attachment);
      idle_.clear();
    }
  }
  for (auto* attachment : to_close) Detach(attachment);
  wake_.notify_all();
}

ConnectionPool::Settings ConnectionPool::CurrentSettings() const {
  std::lock_guard lock(mutex_);
  return settings_;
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

Firebird::IAttachment* ConnectionPool::Acquire(const std::string& name, const std::string& dpb_key,
                                               const std::vector<unsigned char>& dpb) {
  // The same file opened under different accounts stays in separate lists.
  const std::string key = name + '\x1f' + dpb_key;
  // Each idle candidate that fails its ping is closed and the next one is tried. The loop breaks
  // to a fresh attach once the pool is off or the list is empty.
  for (;;) {
    Idle candidate{};
    bool validate = false;
    {
      std::lock_guard lock(mutex_);
      auto it = idle_.find(key);
      if (!settings_.enabled || it == idle_.end() || it->second.empty()) break;
      candidate = it->second.back();  // most recently used: warmest caches
      it->second.pop_back();
      // With validate_after_idle at 5 s, an entry idle for 7 s is pinged, while one idle for 2 s
      // is lent at once unless it is marked suspect.
      validate = candidate.suspect || Clock::now() - candidate.since >= settings_.validate_after_idle;
    }
    if (!validate || Ping(candidate.attachment)) {
      std::lock_guard lock(mutex_);
      ++stats_.reused;
      ++in_use_;
      return candidate.attachment;
    }
    Detach(candidate.attachment);
    std::lock_guard lock(mutex_);
    ++stats_.discarded;
  }
  // A failed attach is counted and rethrown without touching in_use_, so the count stays balanced.
  Firebird::IAttachment* attachment = nullptr;
  try {
    attachment = Attach(name, dpb);
  } catch (...) {
    std::lock_guard lock(mutex_);
    ++stats_.attach_failures;
    throw;
  }
  std::lock_guard lock(mutex_);
  ++stats_.attached;
  ++in_use_;
  return attachment;
}

void ConnectionPool::Release(const std::string& name, const std::string& dpb_key, Firebird::IAttachment* attachment,
                             bool suspect) {
  {
    std::lock_guard lock(mutex_);
    // The attachment stops counting as in use whether it is then kept, closed or dropped.
    --in_use_;
  }
  if (suspect && !Ping(attachment)) {
    Detach(attachment);
    std::lock_guard lock(mutex_);
    ++stats_.discarded;
    // A dead attachment usually means the database server went away (a restart, an administrator's shutdown):
    // the idle ones are checked before they are lent again, so that each does not fail a request of its own.
    for (auto& [key, list] : idle_)
      for (Idle& idle : list) idle.suspect = true;
    return;
  }
  {
    std::lock_guard lock(mutex_);
    auto& list = idle_[name + '\x1f' + dpb_key];
    // A full list (64 by default) or a pool that is stopping closes the attachment instead.
    // Because stopping_ is checked, no reaper starts after Shutdown.
    if (settings_.enabled && !stopping_ && list.size() < settings_.max_idle_per_database) {
      list.push_back({attachment, Clock::now(), false});
      // Locked: the caller holds mutex_. The thread is created only once, since it stays joinable
      // until Shutdown joins it.
      StartReaperLocked();
      return;
    }
  }
  Detach(attachment);
}

void ConnectionPool::Discard(Firebird::IAttachment* attachment) {
  Detach(attachment);
  std::lock_guard lock(mutex_);
  ++stats_.discarded;
  // No ping is made: a cancelled work's attachment is closed whatever its state.
  --in_use_;
}

std::vector<Firebird::IAttachment*> ConnectionPool::TakeIdle(const std::string& name, const std::string& dpb_key) {
  std::vector<Firebird::IAttachment*> taken;
  std::lock_guard lock(mutex_);
  auto found = idle_.find(name + '\x1f' + dpb_key);
  if (found == idle_.end()) return taken;
  for (const Idle& idle : found->second) taken.push_back(idle.attachment);
  // These are counted as discarded here even though the caller closes them; the whole entry for
  // the key goes.
  stats_.discarded += taken.size();
  idle_.erase(found);
  return taken;
}

void ConnectionPool::StartReaperLocked() {
  if (!reaper_.joinable()) reaper_ = std::thread([this] { ReaperLoop(); });
}

std::vector<Firebird::IAttachment*> ConnectionPool::TakeExpiredLocked(Clock::time_point now) {
  std::vector<Firebird::IAttachment*> expired;
  for (auto it = idle_.begin(); it != idle_.end();) {
    auto& list = it->second;
    std::erase_if(list, [&](const Idle& idle) {
      // With a 60 s time-out, an entry idle for 61 s is taken, and one idle for 59 s stays.
      if (now - idle.since < settings_.idle_timeout) return false;
      expired.push_back(idle.attachment);
      return true;
    });
    // Empty lists are erased, including those that Release created by operator[] and never filled.
    it = list.empty() ? idle_.erase(it) : std::next(it);
  }
  stats_.expired += expired.size();
  return expired;
}

void ConnectionPool::ReaperLoop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // A 60 s time-out gives a 15 s period, and 100 ms gives the 50 ms floor. An entry can thus
    // outlive the time-out by up to one period.
    auto period = std::max<std::chrono::milliseconds>(settings_.idle_timeout / 4, std::chrono::milliseconds(50));
    wake_.wait_for(lock, period);
    if (stopping_) break;
    auto expired = TakeExpiredLocked(Clock::now());
    // Detaching can be slow over the network, so it runs unlocked; Release and Acquire go on
    // meanwhile.
    lock.unlock();
    for (auto* attachment : expired) Detach(attachment);
    lock.lock();
  }
}

void ConnectionPool::CloseIdle() {
  std::vector<Firebird::IAttachment*> to_close;
  {
    std::lock_guard lock(mutex_);
    for (auto& [key, list] : idle_)
      for (auto& idle : list) to_close.push_back(idle.attachment);
    idle_.clear();
  }
  for (auto* attachment : to_close) Detach(attachment);
}

void ConnectionPool::Shutdown() {
  {
    std::lock_guard lock(mutex_);
    // stopping_ must be set before the notify, or the reaper could go back to waiting a full
    // period; the join comes before CloseIdle so that no reaping runs concurrently.
    stopping_ = true;
  }
  wake_.notify_all();
  if (reaper_.joinable()) reaper_.join();
  CloseIdle();
}

ConnectionPool::Stats ConnectionPool::CurrentStats() const {
  std::lock_guard lock(mutex_);
  return stats_;
}

size_t ConnectionPool::InUseCount() const {
  std::lock_guard lock(mutex_);
  return in_use_;
}

size_t ConnectionPool::IdleCount() const {
  std::lock_guard lock(mutex_);
  size_t count = 0;
  for (auto& [key, list] : idle_) count += list.size();
  return count;
}

}  // namespace varnek::db
