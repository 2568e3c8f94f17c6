#pragma once
#include <bitset>
#include <memory>

#include "db/FbForward.h"

namespace varnek::db {

class Database;

// Firebird transaction-parameter item codes 1..20 ("consistency" .. "no_auto_undo"), as a set.
using TransactionItems = std::bitset<21>;

enum class TransactionKind {
  kPlain,          // no items: the client's default (concurrency, wait, write)
  kReadCommitted,  // read_committed, rec_version
  kSnapshot,       // concurrency, nowait
};

TransactionItems ItemsOf(TransactionKind kind);

// What the work of a transaction does. A reading transaction tells the engine so (starting one writes nothing to
// disk) and is rolled back when it ends. A writing one still active when it ends (released, or its connection
// closed) is committed, as the management system's programs do, unless an exception is unwinding it: then it is
// rolled back, so that nothing of a failed operation stays. A path that must keep work after a failure it caught
// commits explicitly.
enum class Access { kWrite, kRead };

// A transaction on one connection, started on first use.
class Transaction {
 public:
  explicit Transaction(Database& database, TransactionKind kind = TransactionKind::kPlain,
                       Access access = Access::kWrite);
  Transaction(Database& database, const TransactionItems& items, Access access = Access::kWrite);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void Start();
  void Commit();
  void Rollback();
  bool Active() const { return handle_ != nullptr; }
  // The running transaction, started on first use.
  Firebird::ITransaction* Handle();
  Database& Owner() const { return database_; }

 private:
  friend class Database;
  // Ends a transaction still active by its access and by whether an exception is unwinding it.
  void End();

  Database& database_;
  TransactionItems items_;
  Access access_;
  int exceptions_when_created_;
  Firebird::ITransaction* handle_ = nullptr;
};

// A transaction that only reads: rolled back when it ends.
class ReadScope : public Transaction {
 public:
  explicit ReadScope(Database& database, TransactionKind kind = TransactionKind::kPlain)
      : Transaction(database, kind, Access::kRead) {}
};

// A transaction that writes: committed when it ends normally, rolled back when an exception unwinds it.
class WriteScope : public Transaction {
 public:
  explicit WriteScope(Database& database, TransactionKind kind = TransactionKind::kPlain)
      : Transaction(database, kind, Access::kWrite) {}
};

// Creates a transaction with the given items and starts it; the caller owns it.
std::unique_ptr<Transaction> StartTransaction(Database& database, const TransactionItems& items);

}  // namespace varnek::db
