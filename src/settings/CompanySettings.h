#pragma once
#include <memory>
#include <string>

#include "db/Database.h"
#include "db/Statement.h"
#include "db/Transaction.h"

namespace varnek::settings {

// Company parameters in TABX (global when the user is 0, else per user), over a connection of its owner.
// One snapshot transaction of its own; outside an update bracket each read rolls back and each write commits.
class CompanySettings {
 public:
  explicit CompanySettings(db::Database& database) : database_(database) {}
  ~CompanySettings();

  std::string Text(const std::string& name, int user);
  std::string Memo(const std::string& name, int user);
  void StoreText(const std::string& name, const std::string& value, int user);
  void StoreMemo(const std::string& name, const std::string& value, int user);
  void BeginUpdate();
  void EndUpdate();

 private:
  std::string Read(const std::string& name, int user, const char* column);
  void Write(db::Statement& statement, const std::string& name, const std::string& value, int user);
  db::Transaction& Tx();
  db::Statement& Prepared(std::unique_ptr<db::Statement>& slot, const char* sql);

  db::Database& database_;
  std::unique_ptr<db::Transaction> transaction_;
  std::unique_ptr<db::Statement> read_, write_text_, write_memo_;
  bool updating_ = false;
};

// The TESTO of a TABX row over a given connection (user 0 or less: the global row).
std::string ReadCompanySetting(db::Database& database, const std::string& name, int user);

}  // namespace varnek::settings
