#pragma once
#include <memory>
#include <string>

#include "db/Database.h"
#include "db/Statement.h"
#include "db/Transaction.h"

namespace varnek {

// Company parameters in TABX (global when the user is 0, else per user), over a connection of its owner.
// One snapshot transaction of its own; outside an update bracket each read rolls back and each write commits.
class CompanySettings {
 public:
  explicit CompanySettings(Database& database) : database_(database) {}
  ~CompanySettings();

  std::string Text(const std::string& name, int user);
  std::string Memo(const std::string& name, int user);
  void StoreText(const std::string& name, const std::string& value, int user);
  void StoreMemo(const std::string& name, const std::string& value, int user);
  void BeginUpdate();
  void EndUpdate();

 private:
  std::string Read(const std::string& name, int user, const char* column);
  void Write(Statement& statement, const std::string& name, const std::string& value, int user);
  Transaction& Tx();
  Statement& Prepared(std::unique_ptr<Statement>& slot, const char* sql);

  Database& database_;
  std::unique_ptr<Transaction> transaction_;
  std::unique_ptr<Statement> read_, write_text_, write_memo_;
  bool updating_ = false;
};

// The TESTO of a TABX row over a given connection (user 0 or less: the global row).
std::string ReadCompanySetting(Database& database, const std::string& name, int user);

}  // namespace varnek
