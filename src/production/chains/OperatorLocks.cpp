/*
 * Keeps one mutex per user and company: Hold counts itself into the shared map under mutex_, waits
 * for the entry's turn outside it, and the last holder to leave erases the entry.
 */
#include "production/chains/OperatorLocks.h"

namespace varnek::production {

OperatorLocks::Hold::Hold(OperatorLocks& locks, int user_id, const std::string& company)
    : locks_(locks), key_(user_id, company) {
  Entry* entry = nullptr;
  {
    std::lock_guard lock(locks_.mutex_);
    entry = &locks_.entries_[key_];
    ++entry->holders;
  }
  entry->turn.lock();
}

OperatorLocks::Hold::~Hold() {
  std::lock_guard lock(locks_.mutex_);
  auto found = locks_.entries_.find(key_);
  found->second.turn.unlock();
  if (--found->second.holders == 0) locks_.entries_.erase(found);
}

OperatorTurn::OperatorTurn(OperatorLocks& locks, request::ArchiveWork& work) : work_(work) {
  hold_.emplace(locks, work.user_id(), work.company());
  transaction_ = &work.transaction();
}

OperatorTurn::~OperatorTurn() {
  // Members are destroyed after this body, so the rollback runs while the hold is still held;
  // after End, hold_ is empty and nothing is rolled back.
  if (!hold_) return;
  try {
    transaction_->Rollback();
  } catch (const std::exception&) {  // the failure that ends the turn is the one reported
  }
}

void OperatorTurn::End() {
  work_.CommitSoFar();
  hold_.reset();
}

}  // namespace varnek::production
