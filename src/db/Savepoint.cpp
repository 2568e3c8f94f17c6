#include "db/Savepoint.h"

#include "db/Transaction.h"

namespace varnek::db {

Savepoint::Savepoint(Transaction& transaction, const std::string& name)
    : release_(transaction, "RELEASE SAVEPOINT " + name + " ONLY", SqlParams::kNone),
      undo_(transaction, "ROLLBACK TO SAVEPOINT " + name, SqlParams::kNone) {
  Statement(transaction, "SAVEPOINT " + name, SqlParams::kNone).Execute();
}

Savepoint::~Savepoint() {
  if (!open_) return;
  try {
    Undo();
  } catch (...) {
    // The transaction itself failed: its owner rolls it back, which undoes the step too.
  }
}

void Savepoint::Keep() {
  if (!open_) return;
  open_ = false;
  release_.Execute();
}

void Savepoint::Undo() {
  if (!open_) return;
  open_ = false;
  undo_.Execute();
}

}  // namespace varnek::db
