#include "db/Transaction.h"

#include <ibase.h>

#include <exception>
#include <vector>

#include "db/Database.h"
#include "db/FbApi.h"

namespace varnek::db {

namespace {
constexpr int kConcurrency = 2, kNowait = 7, kRead = 8, kReadCommitted = 15, kRecVersion = 17;
}

TransactionItems ItemsOf(TransactionKind kind) {
  TransactionItems items;
  switch (kind) {
    case TransactionKind::kPlain:
      break;
    case TransactionKind::kReadCommitted:
      items.set(kReadCommitted).set(kRecVersion);
      break;
    case TransactionKind::kSnapshot:
      items.set(kConcurrency).set(kNowait);
      break;
  }
  return items;
}

Transaction::Transaction(Database& database, TransactionKind kind, Access access)
    : Transaction(database, ItemsOf(kind), access) {}

Transaction::Transaction(Database& database, const TransactionItems& items, Access access)
    : database_(database), items_(items), access_(access), exceptions_when_created_(std::uncaught_exceptions()) {
  if (access_ == Access::kRead) items_.set(kRead);
  database_.Register(this);
}

Transaction::~Transaction() {
  try {
    End();
  } catch (...) {
    database_.MarkSuspect();
  }
  database_.Unregister(this);
}

void Transaction::End() {
  if (!Active()) return;
  if (access_ == Access::kRead || std::uncaught_exceptions() > exceptions_when_created_)
    Rollback();
  else
    Commit();
}

void Transaction::Start() {
  if (Active()) return;
  fb::Status status;
  std::vector<unsigned char> tpb;
  // A writer that waits on a row another transaction holds gives up after the lock time-out instead of holding its
  // route (and its run place) for good.
  const long lock_timeout =
      access_ == Access::kWrite && !items_.test(kNowait) ? static_cast<long>(database_.LockTimeout().count()) : 0;
  if (items_.any() || lock_timeout > 0) {
    // Items in increasing code order; the builder writes the version byte itself. Items left out keep the engine's
    // defaults (concurrency, wait, write), as an empty TPB does.
    Firebird::IXpbBuilder* builder = fb::Util()->getXpbBuilder(&status, Firebird::IXpbBuilder::TPB, nullptr, 0);
    status.Check();
    for (unsigned char code = 1; code <= 20; ++code)
      if (items_.test(code)) builder->insertTag(&status, code);
    if (lock_timeout > 0) builder->insertInt(&status, isc_tpb_lock_timeout, static_cast<int>(lock_timeout));
    const unsigned char* buffer = builder->getBuffer(&status);
    tpb.assign(buffer, buffer + builder->getBufferLength(&status));
    builder->dispose();
    status.Check();
  }
  handle_ = database_.Handle()->startTransaction(&status, static_cast<unsigned>(tpb.size()), tpb.data());
  if (status.Failed()) {
    handle_ = nullptr;
    database_.MarkSuspect();
    throw status.Error();
  }
}

Firebird::ITransaction* Transaction::Handle() {
  if (!Active()) Start();
  return handle_;
}

void Transaction::Commit() {
  if (!Active()) return;
  // The route this work belongs to was given up on, and its client told so: none of it may stay.
  try {
    database_.CheckNotCancelled();
  } catch (const DatabaseError&) {
    Rollback();
    throw;
  }
  fb::Status status;
  handle_->commit(&status);
  if (status.Failed()) {
    // A commit that failed leaves the transaction open: undo it so nothing half-done lingers.
    auto error = status.Error();
    status.Clear();
    handle_->rollback(&status);
    if (status.Failed()) handle_->release();
    handle_ = nullptr;
    database_.MarkSuspect();
    throw error;
  }
  handle_ = nullptr;
}

void Transaction::Rollback() {
  if (!Active()) return;
  fb::Status status;
  handle_->rollback(&status);
  if (status.Failed()) {
    auto error = status.Error();
    handle_->release();
    handle_ = nullptr;
    database_.MarkSuspect();
    throw error;
  }
  handle_ = nullptr;
}

std::unique_ptr<Transaction> StartTransaction(Database& database, const TransactionItems& items) {
  auto transaction = std::make_unique<Transaction>(database, items);
  transaction->Start();
  return transaction;
}

}  // namespace varnek::db
