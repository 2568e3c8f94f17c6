#pragma once
// Requests of one operator that read and then extend his chains take turns: two scans sent at once would each
// see the chain as it was and both confirm it, or both open a chain.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "db/Transaction.h"
#include "request/ArchiveWork.h"

namespace varnek::production {

class OperatorLocks {
 public:
  // Held while it lives; the operator's next request waits for it.
  class Hold {
   public:
    Hold(OperatorLocks& locks, int user_id, const std::string& company);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    OperatorLocks& locks_;
    std::pair<int, std::string> key_;
  };

 private:
  struct Entry {
    std::mutex turn;
    int holders = 0;  // holding or waiting; the entry goes when none is left
  };
  std::mutex mutex_;
  std::map<std::pair<int, std::string>, Entry> entries_;
};

// The operator's turn over a work. Taken before the work's snapshot starts, so that the snapshot sees what his
// previous request committed; given back only once this work is committed (End) or rolled back (a failure
// unwinding), so that his next request sees all of it and never waits on rows this one still holds.
class OperatorTurn {
 public:
  OperatorTurn(OperatorLocks& locks, request::ArchiveWork& work);
  ~OperatorTurn();
  OperatorTurn(const OperatorTurn&) = delete;
  OperatorTurn& operator=(const OperatorTurn&) = delete;

  // Commits the work so far and gives the turn back.
  void End();

 private:
  request::ArchiveWork& work_;
  std::optional<OperatorLocks::Hold> hold_;
  db::Transaction* transaction_ = nullptr;
};

}  // namespace varnek::production
