#pragma once
#include <firebird/Interface.h>

#include <bitset>
#include <memory>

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

// A transaction on one connection. Still active when released (or when its connection closes), it is
// committed, never rolled back: work is undone only by an explicit Rollback.
class Transaction {
 public:
  Transaction(Database& database, TransactionKind kind = TransactionKind::kPlain);
  Transaction(Database& database, const TransactionItems& items);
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
  void EndOnDisconnect();

  Database& database_;
  TransactionItems items_;
  Firebird::ITransaction* handle_ = nullptr;
};

// Creates a transaction with the given items and starts it; the caller owns it.
std::unique_ptr<Transaction> StartTransaction(Database& database, const TransactionItems& items);

}  // namespace varnek::db
