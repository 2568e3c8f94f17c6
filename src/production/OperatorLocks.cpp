/*
 * A Hold counts itself into its operator's entry under the shared map mutex and only then waits on
 * that entry's turn mutex. Because the holder count is above zero, the entry cannot be erased
 * while the Hold waits. Release unlocks the turn and erases the entry once no holder or waiter is
 * left.
 */
#include "production/OperatorLocks.h"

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

}  // namespace varnek::production
