#pragma once
#include <memory>
#include <string>

#include "db/Database.h"
#include "db/Statement.h"
#include "db/Transaction.h"

namespace varnek {

// Company parameters in TABX (global when the user is 0, else per user), over a connection of its owner.
// One snapshot transaction of its own; outside an update bracket each read rolls back and each write commits.
class TKVBTabX {
 public:
  explicit TKVBTabX(Database& database) : FDatabase(database) {}
  ~TKVBTabX();

  std::string GetParametroTesto(const std::string& nome, int utente);
  std::string GetParametroMemo(const std::string& nome, int utente);
  void SetParametroTesto(const std::string& nome, const std::string& valore, int utente);
  void SetParametroMemo(const std::string& nome, const std::string& valore, int utente);
  void BeginUpdate();
  void EndUpdate();

 private:
  std::string Read(const std::string& nome, int utente, const char* column);
  void Write(Statement& statement, const std::string& nome, const std::string& valore, int utente);
  Transaction& Tx();
  Statement& Prepared(std::unique_ptr<Statement>& slot, const char* sql);

  Database& FDatabase;
  std::unique_ptr<Transaction> FTransaction;
  std::unique_ptr<Statement> FRead, FWriteTesto, FWriteMemo;
  bool FOnUpdating = false;
};

// The TESTO of a TABX row over a given connection (user 0 or less: the global row).
std::string LeggiTabX(Database& database, const std::string& nome, int utente);

}  // namespace varnek
