/*
 * Reads and writes named parameters in table TABX over a borrowed Database, keyed by name and
 * optionally by user. One lazily created snapshot transaction backs three lazily prepared
 * statements. Outside BeginUpdate/EndUpdate, each read starts and rolls back that transaction and
 * each write starts and commits it. Inside the bracket both run in the one open transaction,
 * committed by EndUpdate or the destructor. LeggiTabX is a separate read with its own transaction.
 */
#include "config/KVBTabX.h"

#include <string>

namespace varnek {

namespace {

// IS NOT DISTINCT FROM lets a NULL :UTENTE match rows whose UTENTE is NULL, which a plain = never
// would.
constexpr const char* kRead =
    "SELECT\n  TESTO,\n  MEMO\nFROM\n  TABX\nWHERE\n  NOME=:NOME\n  AND\n  UTENTE IS NOT DISTINCT FROM :UTENTE";

// Upserts into one column: a row with the same name and user is updated, otherwise a new row takes
// CODICE from generator CODICETABXCOUNTER. The CAST gives the bound name a type inside the USING
// subquery.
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
         "A." + column + "=:VALORE\n"
         "WHEN NOT MATCHED THEN INSERT(\n"
         "CODICE,\n"
         "NOME,\n" + column + ",\n"
         "UTENTE\n"
         ")\n"
         "VALUES(\n"
         "GEN_ID(CODICETABXCOUNTER,1),\n"
         ":NOME,\n"
         ":VALORE,\n"
         ":UTENTE\n"
         ")";
}

// Built once at static initialization, so the c_str pointers handed to Prepared stay valid for the
// program's life.
const std::string kWriteTesto = MergeSql("TESTO");
const std::string kWriteMemo = MergeSql("MEMO");

// User 0 is stored and looked up as NULL, i.e. the global row.
void BindUser(Statement& statement, int utente) {
  if (utente == 0)
    statement.BindNull("UTENTE");
  else
    statement.Bind("UTENTE", utente);
}

}  // namespace

TKVBTabX::~TKVBTabX() {
  // Released while updating: the bracket's work is kept.
  try {
    // Commits only when destroyed inside a bracket; any exception is swallowed because a
    // destructor must not throw.
    if (FOnUpdating && FTransaction) FTransaction->Commit();
  } catch (...) {
  }
}

Transaction& TKVBTabX::Tx() {
  // Created once and reused, so the statements prepared against it stay bound to this same
  // transaction.
  if (!FTransaction) FTransaction = std::make_unique<Transaction>(FDatabase, TransactionKind::Snapshot);
  return *FTransaction;
}

Statement& TKVBTabX::Prepared(std::unique_ptr<Statement>& slot, const char* sql) {
  // Prepared only on first use; later calls reuse the statement with new bindings and ignore sql.
  if (!slot) slot = std::make_unique<Statement>(FDatabase, Tx(), sql);
  return *slot;
}

std::string TKVBTabX::Read(const std::string& nome, int utente, const char* column) {
  Statement& read = Prepared(FRead, kRead);
  // Inside a bracket BeginUpdate already started the transaction, so this call neither starts nor
  // rolls back.
  if (!FOnUpdating) Tx().Start();
  read.Bind("NOME", nome);
  BindUser(read, utente);
  std::string value = read.ExecuteAndFetchFirst() ? read.Current().AsString(column) : std::string();
  if (!FOnUpdating) Tx().Rollback();
  return value;
}

void TKVBTabX::Write(Statement& statement, const std::string& nome, const std::string& valore, int utente) {
  if (!FOnUpdating) Tx().Start();
  statement.Bind("NOME", nome).Bind("VALORE", valore);
  BindUser(statement, utente);
  if (FOnUpdating) {
    statement.Execute();
    return;
  }
  // On failure the transaction is still committed and the original exception rethrown. A failing
  // commit is dropped so it cannot replace the first error.
  try {
    statement.Execute();
  } catch (...) {
    try {
      Tx().Commit();
    } catch (...) {
    }
    throw;
  }
  Tx().Commit();
}

std::string TKVBTabX::GetParametroTesto(const std::string& nome, int utente) { return Read(nome, utente, "TESTO"); }
std::string TKVBTabX::GetParametroMemo(const std::string& nome, int utente) { return Read(nome, utente, "MEMO"); }

void TKVBTabX::SetParametroTesto(const std::string& nome, const std::string& valore, int utente) {
  Write(Prepared(FWriteTesto, kWriteTesto.c_str()), nome, valore, utente);
}

void TKVBTabX::SetParametroMemo(const std::string& nome, const std::string& valore, int utente) {
  Write(Prepared(FWriteMemo, kWriteMemo.c_str()), nome, valore, utente);
}

void TKVBTabX::BeginUpdate() {
  Tx().Start();
  FOnUpdating = true;
}

void TKVBTabX::EndUpdate() {
  // The flag is cleared before committing, so a failing commit leaves no open bracket for the
  // destructor to commit again.
  FOnUpdating = false;
  Tx().Commit();
}

std::string LeggiTabX(Database& database, const std::string& nome, int utente) {
  Transaction transaction(database, TransactionKind::Plain);
  // Any utente of 0 or less reads the global row, so negatives count as global here, whereas
  // BindUser turns only 0 into NULL.
  Statement query(database, transaction,
                  utente <= 0 ? "SELECT TESTO FROM TABX WHERE NOME=:NOME AND(UTENTE IS NULL)"
                              : "SELECT TESTO FROM TABX WHERE NOME=:NOME AND UTENTE=:UTENTE");
  query.Bind("NOME", nome);
  if (utente > 0) query.Bind("UTENTE", utente);
  std::string value = query.ExecuteAndFetchFirst() ? query.Current().AsString("TESTO") : std::string();
  transaction.Commit();
  return value;
}

}  // namespace varnek
