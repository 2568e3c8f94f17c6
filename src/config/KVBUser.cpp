/*
 * Loads one user row from UTENTI and keeps the user's per-company parameters in TABPARDO, mirrored
 * into the INI text of UTENTI.PARDO. SetCodiceUtente must run first, because the parameter calls
 * key on CodiceUtente and DittaUtente. Each call opens its own transaction on FDBUser, and writes
 * go through CommitAfter. SetParamPardo rebuilds PARDO at once, unless a BeginUpdate/EndUpdate
 * bracket defers that to EndUpdate.
 */
#include "config/KVBUser.h"

#include <fmt/printf.h>

#include <map>
#include <vector>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "db/Statement.h"
#include "db/Transaction.h"

namespace varnek {

namespace {

constexpr const char* kUserNotFound = "Utente %d non trovato";

// Upserts by parameter, user and company. A new row gets PROGRESSIVO one above the user's highest
// across all companies: with 3 and 7 present it gets 8, with none it gets 1. This number fixes the
// line order in PARDO.
constexpr const char* kMergeParam =
    "MERGE INTO TABPARDO A\n"
    "USING(\n"
    "  SELECT\n"
    "    CAST(:PARAMETRO AS VARCHAR(64)) AS PARAMETRO\n"
    "  FROM\n"
    "    RDB$DATABASE\n"
    ") B ON\n"
    "A.PARAMETRO=B.PARAMETRO\n"
    "AND\n"
    "A.UTENTE=:UTENTE\n"
    "AND\n"
    "A.INTESTAZIONE=:INTESTAZIONE\n"
    "WHEN MATCHED THEN UPDATE SET\n"
    "  A.VALORE=:VALORE\n"
    "WHEN NOT MATCHED THEN INSERT(\n"
    "  UTENTE,\n"
    "  INTESTAZIONE,\n"
    "  PARAMETRO,\n"
    "  VALORE,\n"
    "  PROGRESSIVO\n"
    ")\n"
    "VALUES(\n"
    "  :UTENTE,\n"
    "  :INTESTAZIONE,\n"
    "  :PARAMETRO,\n"
    "  :VALORE,\n"
    "  (\n"
    "    SELECT\n"
    "      COALESCE(MAX(PROGRESSIVO),0)+1\n"
    "    FROM\n"
    "      TABPARDO\n"
    "    WHERE\n"
    "      UTENTE=:UTENTE\n"
    "  )\n"
    ")";

// Runs `work` and commits afterwards even when it failed; the failure then passes on.
template <class Work>
void CommitAfter(Transaction& transaction, Work&& work) {
  try {
    work();
  } catch (...) {
    try {
      transaction.Commit();
    } catch (...) {
    }
    throw;
  }
  transaction.Commit();
}

}  // namespace

int CodiceSituazione(const std::string& info2, bool zeroMeansOne) {
  int code = 0;
  // The text is trimmed before parsing, so " 5 " gives 5, while "" or "x" gives 1.
  if (!TryStrToInt(Trim(info2), code)) return 1;
  // "0" gives 1 when zeroMeansOne is set and 0 otherwise; any other integer passes through.
  return code == 0 && zeroMeansOne ? 1 : code;
}

void TKVBUser::SetCodiceUtente(int codice) {
  Transaction transaction(FDBUser, TransactionKind::Plain);
  Statement query(FDBUser, transaction, "SELECT * FROM UTENTI WHERE CODICE=:CODICE");
  query.Bind("CODICE", codice);
  // A missing row rolls back before throwing, so the transaction is not left open.
  if (!query.ExecuteAndFetchFirst()) {
    transaction.Rollback();
    throw EOperationError(fmt::sprintf(kUserNotFound, codice));
  }
  const Row& row = query.Current();
  // All five fields are replaced together from the one row; Info2 later feeds CodiceSituazione.
  CodiceUtente = static_cast<int>(row.AsInteger("CODICE"));
  NomeUtente = row.AsString("NOMEUTENTE");
  DittaUtente = row.AsString("DITTA");
  FPassword = row.AsString("PWDUTENTE");
  Info2 = row.AsString("INFO2");
  // Only read, so rollback just ends the transaction.
  transaction.Rollback();
}

std::string TKVBUser::GetParamPardo(const std::string& nome) {
  Transaction transaction(FDBUser, TransactionKind::Plain);
  Statement query(FDBUser, transaction,
                  "SELECT\n  VALORE\nFROM\n  TABPARDO\nWHERE\n  UTENTE=:UTENTE\n  AND\n  INTESTAZIONE=:INTESTAZIONE\n"
                  "  AND\n  PARAMETRO=:PARAMETRO");
  query.Bind("UTENTE", CodiceUtente).Bind("INTESTAZIONE", DittaUtente).Bind("PARAMETRO", nome);
  std::string value = query.ExecuteAndFetchFirst() ? query.Current().AsString("VALORE") : std::string();
  transaction.Rollback();
  return value;
}

void TKVBUser::SetParamPardo(const std::string& nome, const std::string& valore) {
  {
    Transaction transaction(FDBUser, TransactionKind::Snapshot);
    // The statement lives inside the work, so it is released before CommitAfter commits.
    CommitAfter(transaction, [&] {
      Statement merge(FDBUser, transaction, kMergeParam);
      merge.Bind("UTENTE", CodiceUtente).Bind("INTESTAZIONE", DittaUtente).Bind("PARAMETRO", nome);
      merge.Bind("VALORE", valore);
      merge.Execute();
    });
  }
  // Inside a bracket the rebuild waits for EndUpdate, so several writes cost one rebuild.
  if (!FUpdating) RigeneraPardoIni();
}

void TKVBUser::EndUpdate() {
  // Cleared first, so a failing rebuild still ends the bracket.
  FUpdating = false;
  RigeneraPardoIni();
}

void TKVBUser::RigeneraPardoIni() {
  // Built here and written once: appending to the BLOB row by row grows quadratically in the engine.
  Transaction transaction(FDBUser, TransactionKind::Snapshot);
  CommitAfter(transaction, [&] {
    Statement rows(FDBUser, transaction,
                   "SELECT INTESTAZIONE, PARAMETRO, VALORE FROM TABPARDO\n"
                   "WHERE UTENTE=:UTENTE AND INTESTAZIONE IS NOT NULL\n"
                   "ORDER BY INTESTAZIONE, PROGRESSIVO");
    rows.Bind("UTENTE", CodiceUtente);
    rows.Execute();
    std::string text, company;
    bool first = true;
    // Rows arrive sorted by company, then PROGRESSIVO, so a header is written each time the
    // company changes. Rows (A,x,1), (A,y,2), (B,z,1) give "[A]\nx=1\ny=2\n[B]\nz=1\n".
    while (rows.Fetch()) {
      const Row& row = rows.Current();
      std::string rowCompany = row.AsString("INTESTAZIONE");
      if (first || rowCompany != company) {
        text += "[" + rowCompany + "]\n";
        company = rowCompany;
        first = false;
      }
      text += row.AsString("PARAMETRO") + "=" + row.AsString("VALORE") + "\n";
    }
    Statement update(FDBUser, transaction, "UPDATE UTENTI SET\n  PARDO=:PARDO\nWHERE\n  CODICE=:UTENTE");
    update.Bind("UTENTE", CodiceUtente);
    // A user with no parameters gets NULL in PARDO, not empty text.
    if (text.empty())
      update.BindNull("PARDO");
    else
      update.Bind("PARDO", text);
    update.Execute();
  });
}

}  // namespace varnek
