#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "db/FbForward.h"

namespace varnek::db {

class ConnectionPool;

// The attachments one piece of work (a route's run) holds, so that another thread can stop the work when it hangs:
// attachments connected on a thread while a work is current there are counted in it.
class CancellableWork {
 public:
  // Makes a new work current on the calling thread until EndOnThisThread.
  static std::shared_ptr<CancellableWork> BeginOnThisThread();
  // Ends the calling thread's work; the idle attachments a cancel took out of the pool are closed here, by the thread
  // the work already held up.
  static void EndOnThisThread();
  static std::shared_ptr<CancellableWork> Current();

  // From any thread: asks the engine to end the operation under way on each of the work's attachments (it fails
  // there), takes the idle attachments to the same databases out of the pool (they most likely hang as well), and
  // marks the work so that it connects and commits no more and its attachments are never lent again. It only asks:
  // it does not wait for the engine. Nothing happens once the work has ended.
  void Cancel();
  bool Cancelled() const;

 private:
  friend class Database;
  struct Held {
    Firebird::IAttachment* attachment;
    ConnectionPool* pool;
    std::string name;
    std::string key;
  };

  void Add(Held held);
  // The attachment leaves the work; false when the work was cancelled (the attachment must not be lent again).
  bool Remove(Firebird::IAttachment* attachment);

  mutable std::mutex mutex_;
  bool ended_ = false;
  bool cancelled_ = false;
  std::vector<Held> held_;
  std::vector<Firebird::IAttachment*> retired_;
};

}  // namespace varnek::db
