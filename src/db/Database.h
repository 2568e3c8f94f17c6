#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "db/Connector.h"
#include "db/FbForward.h"

namespace varnek::db {

class CancellableWork;
class ConnectionPool;
class Transaction;
class Statement;

// One connection to a Firebird database (lc_ctype UTF8). Borrowed from the connection pool on
// Connect and given back on Disconnect; transactions still active at that moment end as their access says.
class Database {
 public:
  explicit Database(const Connector& connector);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  void SetCredentials(const DbCredentials& credentials) { credentials_ = credentials; }
  const DbCredentials& Credentials() const { return credentials_; }
  const Connector& connector() const { return connector_; }

  // Throws DatabaseError with the client library's message.
  void Connect(const std::string& name);
  // Creates the database (dialect 3) and leaves it connected.
  void Create(const std::string& name, int page_size = 4096, const std::string& charset = "WIN1252");
  void Disconnect();
  bool Connected() const { return attachment_ != nullptr; }
  const std::string& Name() const { return name_; }

  Firebird::IAttachment* Handle() const;
  // Records that an operation failed on this connection: it is validated before it is lent again.
  void MarkSuspect() { suspect_ = true; }
  // Throws when the work this connection belongs to was cancelled: nothing more of it may be done.
  void CheckNotCancelled() const;
  // How long a writing transaction that waits on rows waits at most (0: for good).
  std::chrono::seconds LockTimeout() const;

  // True for names the embedded engine opens directly (no "server:" prefix, no "\\server\" form).
  static bool IsLocalName(const std::string& name);

 private:
  friend class Transaction;
  friend class Statement;
  void Register(Transaction* transaction);
  void Unregister(Transaction* transaction);
  void Register(Statement* statement);
  void Unregister(Statement* statement);
  // Which engine serves a local file: the embedded one in this process, or the Firebird server on this host.
  enum class LocalAccess { kEmbedded, kLocalServer };
  std::vector<unsigned char> BuildDpb(LocalAccess local, bool for_create, int page_size,
                                      const std::string& charset) const;
  Firebird::IAttachment* AcquireAttachment();
  bool LocalFilesViaServer() const;
  std::chrono::seconds ConnectTimeout() const;
  std::string PoolKey() const;

  Connector connector_;
  DbCredentials credentials_;
  std::string name_;
  Firebird::IAttachment* attachment_ = nullptr;
  bool pooled_ = false;
  bool suspect_ = false;
  // The work of the thread that connected, if any: it can cancel this connection's operations from elsewhere.
  std::shared_ptr<CancellableWork> work_;
  std::vector<Transaction*> transactions_;
  std::vector<Statement*> statements_;
};

}  // namespace varnek::db
