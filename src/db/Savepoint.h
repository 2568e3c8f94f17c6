#pragma once
#include <string>

#include "db/Statement.h"

namespace varnek::db {

class Transaction;

// A step of work inside a longer transaction that must vanish as a whole when it fails: the transaction is
// committed by its owner later, and whatever the step did before failing must not be committed with it.
// Undone when released without Keep() (an exception unwinding it, or an early return).
class Savepoint {
 public:
  // `name` is a plain identifier chosen by the program, never outside input.
  Savepoint(Transaction& transaction, const std::string& name);
  ~Savepoint();
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;

  // The step succeeded: its work stays in the transaction.
  void Keep();
  // The step failed: its work is undone now, the transaction goes on.
  void Undo();

 private:
  Statement release_, undo_;
  bool open_ = true;
};

}  // namespace varnek::db
