#include "db/Database.h"

#include <ibase.h>

#include <algorithm>

#include "db/CancellableWork.h"
#include "db/ConnectionPool.h"
#include "db/FbApi.h"
#include "db/Statement.h"
#include "db/Transaction.h"

namespace varnek::db {

namespace {
constexpr const char* kWorkCancelled = "operation was cancelled";
}  // namespace

Database::Database(const Connector& connector) : connector_(connector), credentials_(connector.credentials) {}

Database::~Database() {
  try {
    Disconnect();
  } catch (...) {
  }
}

bool Database::IsLocalName(const std::string& name) {
  if (name.starts_with("\\\\") || name.starts_with("//")) return false;
  auto colon = name.find(':');
  if (colon == std::string::npos) return true;
  // "C:\path" is a drive letter, not a host.
  return colon == 1 && name.size() > 2 && (name[2] == '\\' || name[2] == '/');
}

std::vector<unsigned char> Database::BuildDpb(LocalAccess local, bool for_create, int page_size,
                                              const std::string& charset) const {
  fb::Status status;
  Firebird::IXpbBuilder* dpb = fb::Util()->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB, nullptr, 0);
  status.Check();
  dpb->insertString(&status, isc_dpb_user_name, credentials_.user.c_str());
  dpb->insertString(&status, isc_dpb_password, credentials_.password.c_str());
  dpb->insertString(&status, isc_dpb_lc_ctype, "UTF8");
  // A server that does not answer (its address drops packets) holds the connecting request no longer than this.
  if (const auto timeout = ConnectTimeout(); timeout.count() > 0)
    dpb->insertInt(&status, isc_dpb_connect_timeout, static_cast<int>(timeout.count()));
  // Local files go straight to the embedded engine instead of trying the remote provider first, or to the
  // server on this host when it is the one to serve them.
  if (IsLocalName(name_))
    dpb->insertString(&status, isc_dpb_config,
                      local == LocalAccess::kEmbedded ? "Providers=Engine12" : "Providers=Loopback");
  if (for_create) {
    dpb->insertInt(&status, isc_dpb_page_size, page_size);
    dpb->insertInt(&status, isc_dpb_sql_dialect, 3);
    if (!charset.empty()) dpb->insertString(&status, isc_dpb_set_db_charset, charset.c_str());
  }
  status.Check();
  const unsigned char* buffer = dpb->getBuffer(&status);
  std::vector<unsigned char> bytes(buffer, buffer + dpb->getBufferLength(&status));
  dpb->dispose();
  return bytes;
}

std::string Database::PoolKey() const { return credentials_.user + '\x1f' + credentials_.password; }

void Database::Connect(const std::string& name) {
  Disconnect();
  name_ = name;
  suspect_ = false;
  work_ = CancellableWork::Current();
  CheckNotCancelled();
  attachment_ = AcquireAttachment();
  pooled_ = true;
  if (work_) work_->Add({attachment_, connector_.pool, name_, PoolKey()});
}

void Database::CheckNotCancelled() const {
  if (work_ && work_->Cancelled()) throw DatabaseError(kWorkCancelled);
}

std::chrono::seconds Database::LockTimeout() const {
  return connector_.pool ? connector_.pool->CurrentSettings().lock_timeout : std::chrono::seconds(0);
}

std::chrono::seconds Database::ConnectTimeout() const {
  return connector_.pool ? connector_.pool->CurrentSettings().connect_timeout : std::chrono::seconds(0);
}

bool Database::LocalFilesViaServer() const {
  return connector_.pool && connector_.pool->CurrentSettings().local_files_via_server;
}

Firebird::IAttachment* Database::AcquireAttachment() {
  ConnectionPool& pool = *connector_.pool;
  if (!IsLocalName(name_) || LocalFilesViaServer())
    return pool.Acquire(name_, PoolKey(), BuildDpb(LocalAccess::kLocalServer, false, 0, {}));
  try {
    return pool.Acquire(name_, PoolKey(), BuildDpb(LocalAccess::kEmbedded, false, 0, {}));
  } catch (const DatabaseError& error) {
    // A Firebird server on this host has the file open, and its engine locks out every other: go through it.
    if (!error.Mentions(isc_already_opened)) throw;
    return pool.Acquire(name_, PoolKey(), BuildDpb(LocalAccess::kLocalServer, false, 0, {}));
  }
}

void Database::Create(const std::string& name, int page_size, const std::string& charset) {
  Disconnect();
  name_ = name;
  suspect_ = false;
  auto dpb =
      BuildDpb(LocalFilesViaServer() ? LocalAccess::kLocalServer : LocalAccess::kEmbedded, true, page_size, charset);
  fb::Status status;
  attachment_ = fb::Provider()->createDatabase(&status, name_.c_str(), static_cast<unsigned>(dpb.size()), dpb.data());
  if (status.Failed()) {
    attachment_ = nullptr;
    throw status.Error();
  }
  // A database just made is usually copied or handed on next: do not keep it open in the pool.
  pooled_ = false;
}

void Database::Disconnect() {
  if (!attachment_) return;
  // Statements first: their handles belong to this attachment, which another request may borrow next.
  for (Statement* statement : std::vector<Statement*>(statements_)) statement->Unprepare();
  for (Transaction* transaction : std::vector<Transaction*>(transactions_)) {
    try {
      transaction->End();
    } catch (...) {
      suspect_ = true;
    }
  }
  Firebird::IAttachment* attachment = attachment_;
  attachment_ = nullptr;
  const bool cancelled = work_ && !work_->Remove(attachment);
  work_.reset();
  if (cancelled) {
    // It hung while its route was given up on: it is never lent again.
    connector_.pool->Discard(attachment);
    return;
  }
  if (pooled_) {
    connector_.pool->Release(name_, PoolKey(), attachment, suspect_);
    return;
  }
  ConnectionPool::Detach(attachment);
}

Firebird::IAttachment* Database::Handle() const {
  if (!attachment_) throw DatabaseError("Database not connected");
  return attachment_;
}

void Database::Register(Transaction* transaction) { transactions_.push_back(transaction); }
void Database::Unregister(Transaction* transaction) { std::erase(transactions_, transaction); }
void Database::Register(Statement* statement) { statements_.push_back(statement); }
void Database::Unregister(Statement* statement) { std::erase(statements_, statement); }

}  // namespace varnek::db
