/*
 * Reads and writes named TESTO and MEMO values in TABX through one lazily created snapshot
 * transaction and statements prepared on first use. Outside a BeginUpdate/EndUpdate bracket, each
 * read starts and rolls back the transaction and each write starts and commits it. Inside the
 * bracket, both run in the transaction BeginUpdate started and EndUpdate commits. User 0 is bound
 * as NULL and matched with IS NOT DISTINCT FROM, so global and per-user rows share one statement.
 */
#include "settings/CompanySettings.h"

#include <string>

namespace varnek::settings {

namespace {

constexpr const char* kRead =
    "SELECT\n  TESTO,\n  MEMO\nFROM\n  TABX\nWHERE\n  NOME=:NOME\n  AND\n  UTENTE IS NOT DISTINCT FROM :UTENTE";

// Updates the row for name and user when one exists, otherwise inserts it with a CODICE from the
// CODICETABXCOUNTER generator; `column` is spliced into the text.
std::string MergeSql(const std::string& column) {
  return "MERGE INTO TABX A\n"
         "USING(\n"
         "  SELECT\n"
         "    CAST(:NOME AS VARCHAR(64)) AS NOME\n"
         "  FROM\n"
         "    RDB$DATABASE\n"
         ") B ON\n"
         "A.NOME=B.NOME\n"
         "AND\n"
         "A.UTENTE IS NOT DISTINCT FROM :UTENTE\n"
         "WHEN MATCHED THEN UPDATE SET\n"
         "A." +
         column +
         "=:VALORE\n"
         "WHEN NOT MATCHED THEN INSERT(\n"
         "CODICE,\n"
         "NOME,\n" +
         column +
         ",\n"
         "UTENTE\n"
         ")\n"
         "VALUES(\n"
         "GEN_ID(CODICETABXCOUNTER,1),\n"
         ":NOME,\n"
         ":VALORE,\n"
         ":UTENTE\n"
         ")";
}

// Built once, before any CompanySettings is used.
const std::string kSqlWriteText = MergeSql("TESTO");
const std::string kSqlWriteMemo = MergeSql("MEMO");

void BindUser(db::Statement& statement, int user) {
  if (user == 0)
    statement.BindNull("UTENTE");
  else
    statement.Bind("UTENTE", user);
}

}  // namespace

CompanySettings::~CompanySettings() {
  // Released while updating: the bracket's work is kept.
  try {
    if (updating_ && transaction_) transaction_->Commit();
  } catch (...) {
  }
}

db::Transaction& CompanySettings::Tx() {
  // Created but not started: each caller starts it as its mode needs.
  if (!transaction_) transaction_ = std::make_unique<db::Transaction>(database_, db::TransactionKind::kSnapshot);
  return *transaction_;
}

db::Statement& CompanySettings::Prepared(std::unique_ptr<db::Statement>& slot, const char* sql) {
  if (!slot) slot = std::make_unique<db::Statement>(Tx(), sql);
  return *slot;
}

std::string CompanySettings::Read(const std::string& name, int user, const char* column) {
  db::Statement& read = Prepared(read_, kRead);
  if (!updating_) Tx().Start();
  read.Bind("NOME", name);
  BindUser(read, user);
  // A missing row and an empty value both give an empty string.
  std::string value = read.ExecuteAndFetchFirst() ? read.Current().AsString(column) : std::string();
  if (!updating_) Tx().Rollback();
  return value;
}

void CompanySettings::Write(db::Statement& statement, const std::string& name, const std::string& value, int user) {
  if (!updating_) Tx().Start();
  statement.Bind("NOME", name).Bind("VALORE", value);
  BindUser(statement, user);
  // Inside the bracket a failure propagates with the transaction still active; EndUpdate or the
  // destructor ends it.
  if (updating_) {
    statement.Execute();
    return;
  }
  try {
    statement.Execute();
  } catch (...) {
    // The transaction is committed before the failure is rethrown, so the next Start does not find
    // it still active.
    try {
      Tx().Commit();
    } catch (...) {
    }
    throw;
  }
  Tx().Commit();
}

std::string CompanySettings::Text(const std::string& name, int user) { return Read(name, user, "TESTO"); }
std::string CompanySettings::Memo(const std::string& name, int user) { return Read(name, user, "MEMO"); }

void CompanySettings::StoreText(const std::string& name, const std::string& value, int user) {
  Write(Prepared(write_text_, kSqlWriteText.c_str()), name, value, user);
}

void CompanySettings::StoreMemo(const std::string& name, const std::string& value, int user) {
  Write(Prepared(write_memo_, kSqlWriteMemo.c_str()), name, value, user);
}

void CompanySettings::BeginUpdate() {
  // Starting first leaves updating_ false when Start throws.
  Tx().Start();
  updating_ = true;
}

void CompanySettings::EndUpdate() {
  // Cleared before the commit, so when the commit throws the destructor does not commit again.
  updating_ = false;
  Tx().Commit();
}

std::string ReadCompanySetting(db::Database& database, const std::string& name, int user) {
  db::ReadScope transaction(database);
  // Here any user of 0 or less selects the global row, while CompanySettings binds NULL only for
  // 0.
  db::Statement query(transaction, user <= 0 ? "SELECT TESTO FROM TABX WHERE NOME=:NOME AND(UTENTE IS NULL)"
                                             : "SELECT TESTO FROM TABX WHERE NOME=:NOME AND UTENTE=:UTENTE");
  query.Bind("NOME", name);
  if (user > 0) query.Bind("UTENTE", user);
  return query.ExecuteAndFetchFirst() ? query.Current().AsString("TESTO") : std::string();
}

}  // namespace varnek::settings
