/*
 * Answers the screen-texts request from the user database inside one read scope. It first reads
 * the user's row to fill the two language fields. Only when at least one of them was set does it
 * query the texts of the request's project and situation. The texts are not filtered by those
 * languages: rows of every CODICELINGUA come back.
 */
#include "users/ScreenTexts.h"

#include "db/Statement.h"
#include "db/Transaction.h"
#include "settings/UserDirectory.h"

namespace varnek::users {

namespace {
// Reads an optional integer column; true when the column exists and is not null.
bool ReadLanguage(const db::Row& row, const char* column, int& language) {
  // An absent or null column leaves the output untouched, so the response field keeps its default
  // of 0.
  if (!row.Has(column) || row.IsNull(column)) return false;
  language = static_cast<int>(row.AsInteger(column));
  return true;
}
}  // namespace

ScreenTextsResponse ReadScreenTexts(request::ArchiveWork& work, const ScreenTextsRequest& request) {
  ScreenTextsResponse response;
  std::unique_ptr<db::Database> database = work.environment().Directory().OpenRequiredUserDatabase();
  db::ReadScope transaction(*database);
  bool any_language = false;
  {
    db::Statement user(transaction, "SELECT * FROM UTENTI WHERE CODICE=:CODICE");
    user.Bind("CODICE", request.user_id);
    if (user.ExecuteAndFetchFirst()) {
      const db::Row& row = user.Current();
      any_language = ReadLanguage(row, "LINGUA1", response.language1);
      // The call stands before || so that LINGUA2 is read even when LINGUA1 already set the flag;
      // with the operands swapped, short-circuiting would skip it.
      any_language = ReadLanguage(row, "LINGUA2", response.language2) || any_language;
    }
  }
  if (any_language) {
    db::Statement texts(transaction,
                        "SELECT\n  COMPONENTNAME,\n  CODICELINGUA,\n  TESTO\nFROM\n  LINGUECOMPONENT\nWHERE\n"
                        "  CODICEPROGETTO=:CODICEPROGETTO\n  AND\n  CODICESITUAZIONE=:CODICESITUAZIONE");
    texts.Bind("CODICEPROGETTO", request.project).Bind("CODICESITUAZIONE", request.situation);
    // Each row keeps the order the engine returns, since the query has no ORDER BY.
    for (texts.Execute(); texts.Fetch();) {
      const db::Row& row = texts.Current();
      response.texts.push_back(
          {row.AsString("COMPONENTNAME"), static_cast<int>(row.AsInteger("CODICELINGUA")), row.AsString("TESTO")});
    }
  }
  return response;
}

}  // namespace varnek::users
