/*
 * Loads one user's row from UTENTI and reads and writes that user's per-company parameters in
 * TABPARDO of the user database. The parameter methods use user_code and company, which Load fills
 * in. Each write runs in its own snapshot transaction that is committed even when the work fails.
 * After each write, unless it falls between BeginUpdate and EndUpdate, all of the user's TABPARDO
 * rows are rebuilt into one ini-style text stored in UTENTI.PARDO. Parameter reads go to TABPARDO
 * directly, not to that text.
 */
#include "settings/RequestUser.h"

#include <fmt/printf.h>

#include <map>
#include <vector>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "db/Statement.h"
#include "db/Transaction.h"

namespace varnek::settings {

namespace {

constexpr const char* kUserNotFound = "Utente %d non trovato";

// Updates VALORE of the row matching user, company and parameter, or inserts one whose PROGRESSIVO
// is one past the user's highest across all companies (1 for a user with no rows). A user holding
// 1 to 3 gets 4, so the rebuilt text lists parameters in the order they were first stored.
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

// Runs `work` and commits afterwards even when it failed, as the management system's programs do with a
// parameter write; the failure then passes on.
template <class Work>
void CommitAfter(db::Transaction& transaction, Work&& work) {
  try {
    work();
  } catch (...) {
    // A failing commit is swallowed here so that the rethrow below passes on the work's own
    // exception.
    try {
      transaction.Commit();
    } catch (...) {
    }
    throw;
  }
  // On success a failing commit is not caught and reaches the caller.
  transaction.Commit();
}

}  // namespace

// Surrounding blanks are ignored and text that is not an integer gives 1: " 3 " gives 3, "abc"
// gives 1, and "0" gives 1 only when zero_means_one is set, otherwise 0.
int SituationCodeOf(const std::string& info2, bool zero_means_one) {
  int code = 0;
  if (!TryStrToInt(Trim(info2), code)) return 1;
  return code == 0 && zero_means_one ? 1 : code;
}

int ButtonSituationOf(const std::string& info2) { return SituationCodeOf(info2, true); }

void RequestUser::Load(int code) {
  db::ReadScope transaction(user_database_);
  db::Statement query(transaction, "SELECT * FROM UTENTI WHERE CODICE=:CODICE");
  query.Bind("CODICE", code);
  // The message carries the code asked for.
  if (!query.ExecuteAndFetchFirst()) throw OperationError(fmt::sprintf(kUserNotFound, code));
  const db::Row& row = query.Current();
  user_code = static_cast<int>(row.AsInteger("CODICE"));
  user_name = row.AsString("NOMEUTENTE");
  company = row.AsString("DITTA");
  password_ = row.AsString("PWDUTENTE");
  info2 = row.AsString("INFO2");
}

std::string RequestUser::Parameter(const std::string& name) {
  db::ReadScope transaction(user_database_);
  db::Statement query(
      transaction,
      "SELECT\n  VALORE\nFROM\n  TABPARDO\nWHERE\n  UTENTE=:UTENTE\n  AND\n  INTESTAZIONE=:INTESTAZIONE\n"
      "  AND\n  PARAMETRO=:PARAMETRO");
  query.Bind("UTENTE", user_code).Bind("INTESTAZIONE", company).Bind("PARAMETRO", name);
  // A missing row and a stored empty value both give empty text.
  return query.ExecuteAndFetchFirst() ? query.Current().AsString("VALORE") : std::string();
}

void RequestUser::StoreParameter(const std::string& name, const std::string& value) {
  {
    db::Transaction transaction(user_database_, db::TransactionKind::kSnapshot);
    CommitAfter(transaction, [&] {
      db::Statement merge(transaction, kMergeParam);
      merge.Bind("UTENTE", user_code).Bind("INTESTAZIONE", company).Bind("PARAMETRO", name);
      merge.Bind("VALORE", value);
      merge.Execute();
    });
  }
  // Inside an update bracket the rebuild is left to EndUpdate, so a batch of writes rebuilds once.
  if (!updating_) RebuildParameterText();
}

void RequestUser::EndUpdate() {
  updating_ = false;
  // Rebuilds even when nothing was stored inside the bracket.
  RebuildParameterText();
}

void RequestUser::RebuildParameterText() {
  // Built here and written once: appending to the BLOB row by row grows quadratically in the engine.
  db::Transaction transaction(user_database_, db::TransactionKind::kSnapshot);
  CommitAfter(transaction, [&] {
    // Rows with a null company are left out, and the ordering keeps each company's rows together
    // in storing order, so each company gets one section.
    db::Statement rows(transaction,
                       "SELECT INTESTAZIONE, PARAMETRO, VALORE FROM TABPARDO\n"
                       "WHERE UTENTE=:UTENTE AND INTESTAZIONE IS NOT NULL\n"
                       "ORDER BY INTESTAZIONE, PROGRESSIVO");
    rows.Bind("UTENTE", user_code);
    rows.Execute();
    std::string text, current_company;
    bool first = true;
    while (rows.Fetch()) {
      const db::Row& row = rows.Current();
      std::string row_company = row.AsString("INTESTAZIONE");
      // The flag gives the first company its header even when its name is empty, which would
      // otherwise equal current_company.
      if (first || row_company != current_company) {
        text += "[" + row_company + "]\n";
        current_company = row_company;
        first = false;
      }
      // Rows (A,x,1), (A,y,2), (B,z,3) give "[A]\nx=1\ny=2\n[B]\nz=3\n".
      text += row.AsString("PARAMETRO") + "=" + row.AsString("VALORE") + "\n";
    }
    db::Statement update(transaction, "UPDATE UTENTI SET\n  PARDO=:PARDO\nWHERE\n  CODICE=:UTENTE");
    update.Bind("UTENTE", user_code);
    // A user without rows gets a null PARDO rather than empty text.
    if (text.empty())
      update.BindNull("PARDO");
    else
      update.Bind("PARDO", text);
    update.Execute();
  });
}

}  // namespace varnek::settings
