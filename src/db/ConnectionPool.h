#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "db/FbForward.h"

namespace varnek::db {

// Keeps attachments open between requests. A request borrows an attachment for a resolved database
// name and credentials and gives it back; an attachment that saw a failure, or that sat idle for a
// while, is pinged before it is lent again. Idle attachments are closed after the idle time-out.
class ConnectionPool {
 public:
  struct Settings {
    bool enabled = true;
    std::chrono::milliseconds idle_timeout{std::chrono::seconds(60)};
    std::chrono::milliseconds validate_after_idle{std::chrono::seconds(5)};
    size_t max_idle_per_database = 64;
    // Local files are opened through the Firebird server on this host instead of the embedded engine: for
    // files that a server shares, which an embedded attachment (held open by the pool) would lock out.
    bool local_files_via_server = false;
    // How long an attachment may take to reach its database (the engine's connect time-out; 0: the engine's own).
    std::chrono::seconds connect_timeout{10};
    // How long a writing transaction waits on a row another one holds before it fails (0: for good).
    std::chrono::seconds lock_timeout{30};
  };
  struct Stats {
    uint64_t attached = 0;   // new attachments made
    uint64_t reused = 0;     // borrows served from the pool
    uint64_t discarded = 0;  // attachments closed because they failed validation or their work was cancelled
    uint64_t expired = 0;    // idle attachments closed by the time-out
    uint64_t attach_failures = 0;
  };

  explicit ConnectionPool(const Settings& settings);
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  void Configure(const Settings& settings);
  Settings CurrentSettings() const;

  // Borrows an attachment; attaches a new one when none is idle. Throws DatabaseError.
  Firebird::IAttachment* Acquire(const std::string& name, const std::string& dpb_key,
                                 const std::vector<unsigned char>& dpb);
  // Gives an attachment back. `suspect` asks for a ping before it is kept.
  void Release(const std::string& name, const std::string& dpb_key, Firebird::IAttachment* attachment, bool suspect);
  // Closes an attachment that must never be lent again (its work was cancelled while it hung).
  void Discard(Firebird::IAttachment* attachment);
  // Takes the idle attachments to a database out of the pool, for the caller to close: they are not lent again.
  std::vector<Firebird::IAttachment*> TakeIdle(const std::string& name, const std::string& dpb_key);

  // Closes every idle attachment (for shutdown, and for tests that replace database files).
  void CloseIdle();
  void Shutdown();
  Stats CurrentStats() const;
  // Closes an attachment; a broken one that cannot detach cleanly is dropped all the same.
  static void Detach(Firebird::IAttachment* attachment);
  size_t IdleCount() const;
  // Attachments lent and not given back yet.
  size_t InUseCount() const;

 private:
  struct Idle {
    Firebird::IAttachment* attachment;
    std::chrono::steady_clock::time_point since;
    bool suspect;
  };

  static Firebird::IAttachment* Attach(const std::string& name, const std::vector<unsigned char>& dpb);
  static bool Ping(Firebird::IAttachment* attachment);
  void StartReaperLocked();
  void ReaperLoop();
  std::vector<Firebird::IAttachment*> TakeExpiredLocked(std::chrono::steady_clock::time_point now);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  Settings settings_;
  Stats stats_;
  size_t in_use_ = 0;
  std::map<std::string, std::vector<Idle>> idle_;  // key: name + credentials
  std::thread reaper_;
  bool stopping_ = false;
};

}  // namespace varnek::db
