#include "db/Transaction.h"

#include <vector>

#include "db/Database.h"
#include "db/FbApi.h"

namespace varnek {

namespace {
constexpr int kConcurrency = 2, kNowait = 7, kReadCommitted = 15, kRecVersion = 17;
}

TransactionItems ItemsOf(TransactionKind kind) {
  TransactionItems items;
  switch (kind) {
    case TransactionKind::Plain:
      break;
    case TransactionKind::ReadCommitted:
      items.set(kReadCommitted).set(kRecVersion);
      break;
    case TransactionKind::Snapshot:
      items.set(kConcurrency).set(kNowait);
      break;
  }
  return items;
}

Transaction::Transaction(Database& database, TransactionKind kind) : Transaction(database, ItemsOf(kind)) {}

Transaction::Transaction(Database& database, const TransactionItems& items) : FDatabase(database), FItems(items) {
  FDatabase.Register(this);
}

Transaction::~Transaction() {
  try {
    if (Active()) Commit();
  } catch (...) {
    FDatabase.MarkSuspect();
  }
  FDatabase.Unregister(this);
}

void Transaction::Start() {
  if (Active()) return;
  fb::Status status;
  std::vector<unsigned char> tpb;
  if (FItems.any()) {
    // Items in increasing code order; the builder writes the version byte itself.
    Firebird::IXpbBuilder* builder = fb::Util()->getXpbBuilder(&status, Firebird::IXpbBuilder::TPB, nullptr, 0);
    status.Check();
    for (unsigned char code = 1; code <= 20; ++code)
      if (FItems.test(code)) builder->insertTag(&status, code);
    const unsigned char* buffer = builder->getBuffer(&status);
    tpb.assign(buffer, buffer + builder->getBufferLength(&status));
    builder->dispose();
    status.Check();
  }
  FHandle = FDatabase.Handle()->startTransaction(&status, static_cast<unsigned>(tpb.size()), tpb.data());
  if (status.Failed()) {
    FHandle = nullptr;
    FDatabase.MarkSuspect();
    throw status.Error();
  }
}

Firebird::ITransaction* Transaction::Handle() {
  if (!Active()) Start();
  return FHandle;
}

void Transaction::Commit() {
  if (!Active()) return;
  fb::Status status;
  FHandle->commit(&status);
  if (status.Failed()) {
    // A commit that failed leaves the transaction open: undo it so nothing half-done lingers.
    auto error = status.Error();
    status.Clear();
    FHandle->rollback(&status);
    if (status.Failed()) FHandle->release();
    FHandle = nullptr;
    FDatabase.MarkSuspect();
    throw error;
  }
  FHandle = nullptr;
}

void Transaction::Rollback() {
  if (!Active()) return;
  fb::Status status;
  FHandle->rollback(&status);
  if (status.Failed()) {
    auto error = status.Error();
    FHandle->release();
    FHandle = nullptr;
    FDatabase.MarkSuspect();
    throw error;
  }
  FHandle = nullptr;
}

void Transaction::EndOnDisconnect() { Commit(); }

std::unique_ptr<Transaction> CreaTransazione(Database& database, const TransactionItems& items) {
  auto transaction = std::make_unique<Transaction>(database, items);
  transaction->Start();
  return transaction;
}

}  // namespace varnek
