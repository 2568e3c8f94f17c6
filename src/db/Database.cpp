#include "db/Database.h"

#include <ibase.h>

#include <algorithm>
#include <mutex>

#include "db/ConnectionPool.h"
#include "db/FbApi.h"
#include "db/Statement.h"
#include "db/Transaction.h"

namespace varnek {

namespace {
std::mutex gCredentialsMutex;
DbCredentials gDefaultCredentials{"TAEVOV", "quintal07"};
}  // namespace

DbCredentials DbCredentials::Defaults() {
  std::lock_guard lock(gCredentialsMutex);
  return gDefaultCredentials;
}

void DbCredentials::SetDefaults(const DbCredentials& credentials) {
  std::lock_guard lock(gCredentialsMutex);
  gDefaultCredentials = credentials;
}

Database::Database() : FCredentials(DbCredentials::Defaults()) {}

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

std::vector<unsigned char> Database::BuildDpb(bool forCreate, int pageSize, const std::string& charset) const {
  fb::Status status;
  Firebird::IXpbBuilder* dpb = fb::Util()->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB, nullptr, 0);
  status.Check();
  dpb->insertString(&status, isc_dpb_user_name, FCredentials.User.c_str());
  dpb->insertString(&status, isc_dpb_password, FCredentials.Password.c_str());
  dpb->insertString(&status, isc_dpb_lc_ctype, "UTF8");
  // Local files go straight to the embedded engine instead of trying the remote provider first.
  if (IsLocalName(FName)) dpb->insertString(&status, isc_dpb_config, "Providers=Engine12");
  if (forCreate) {
    dpb->insertInt(&status, isc_dpb_page_size, pageSize);
    dpb->insertInt(&status, isc_dpb_sql_dialect, 3);
    if (!charset.empty()) dpb->insertString(&status, isc_dpb_set_db_charset, charset.c_str());
  }
  status.Check();
  const unsigned char* buffer = dpb->getBuffer(&status);
  std::vector<unsigned char> bytes(buffer, buffer + dpb->getBufferLength(&status));
  dpb->dispose();
  return bytes;
}

std::string Database::PoolKey() const { return FCredentials.User + '\x1f' + FCredentials.Password; }

void Database::Connect(const std::string& name) {
  Disconnect();
  FName = name;
  FSuspect = false;
  FAttachment = ConnectionPool::Instance().Acquire(FName, PoolKey(), BuildDpb(false, 0, {}));
  FPooled = true;
}

void Database::Create(const std::string& name, int pageSize, const std::string& charset) {
  Disconnect();
  FName = name;
  FSuspect = false;
  auto dpb = BuildDpb(true, pageSize, charset);
  fb::Status status;
  FAttachment = fb::Provider()->createDatabase(&status, FName.c_str(), static_cast<unsigned>(dpb.size()), dpb.data());
  if (status.Failed()) {
    FAttachment = nullptr;
    throw status.Error();
  }
  // A database just made is usually copied or handed on next: do not keep it open in the pool.
  FPooled = false;
}

void Database::Disconnect() {
  if (!FAttachment) return;
  // Statements first: their handles belong to this attachment, which another request may borrow next.
  for (Statement* statement : std::vector<Statement*>(FStatements)) statement->Unprepare();
  for (Transaction* transaction : std::vector<Transaction*>(FTransactions)) {
    try {
      transaction->EndOnDisconnect();
    } catch (...) {
      FSuspect = true;
    }
  }
  Firebird::IAttachment* attachment = FAttachment;
  FAttachment = nullptr;
  if (FPooled) {
    ConnectionPool::Instance().Release(FName, PoolKey(), attachment, FSuspect);
    return;
  }
  ConnectionPool::Detach(attachment);
}

Firebird::IAttachment* Database::Handle() const {
  if (!FAttachment) throw EDatabaseError("Database not connected");
  return FAttachment;
}

void Database::Register(Transaction* transaction) { FTransactions.push_back(transaction); }
void Database::Unregister(Transaction* transaction) { std::erase(FTransactions, transaction); }
void Database::Register(Statement* statement) { FStatements.push_back(statement); }
void Database::Unregister(Statement* statement) { std::erase(FStatements, statement); }

}  // namespace varnek
