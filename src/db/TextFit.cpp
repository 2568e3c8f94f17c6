/*
 * Checks texts against their columns before a write by having the engine cast each non-empty text
 * to that column's own type. A cast failure of the value-does-not-fit kind becomes an
 * OperationError naming the column. The message also gives the column's width or character set,
 * read from the system tables. Any other engine error propagates unchanged.
 */
#include "db/TextFit.h"

#include <fmt/printf.h>
#include <ibase.h>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "db/Catalogue.h"
#include "db/Statement.h"
#include "db/Transaction.h"

namespace varnek::db {

namespace {

constexpr const char* kTooLong = "Valore troppo lungo per %s.%s (al massimo %d caratteri)";
constexpr const char* kOutsideCharset = "Valore con caratteri non ammessi per %s.%s (set di caratteri %s)";

constexpr const char* kSqlColumnLimits =
    "SELECT F.RDB$CHARACTER_LENGTH AS LUNGHEZZA, C.RDB$CHARACTER_SET_NAME AS SETCARATTERI\n"
    "FROM RDB$RELATION_FIELDS R\n"
    "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME=R.RDB$FIELD_SOURCE\n"
    "LEFT JOIN RDB$CHARACTER_SETS C ON C.RDB$CHARACTER_SET_ID=F.RDB$CHARACTER_SET_ID\n"
    "WHERE R.RDB$RELATION_NAME=:TABELLA AND R.RDB$FIELD_NAME=:CAMPO";

// Double quotes make the engine match the name exactly as given, case included.
std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

[[noreturn]] void Refuse(Transaction& transaction, const std::string& table, const char* column, bool too_long) {
  Statement limits(transaction, kSqlColumnLimits);
  limits.Bind("TABELLA", table).Bind("CAMPO", column);
  limits.ExecuteAndFetchFirst();
  if (too_long)
    throw OperationError(
        fmt::sprintf(kTooLong, table, column, static_cast<int>(limits.Current().AsInteger("LUNGHEZZA"))));
  throw OperationError(fmt::sprintf(kOutsideCharset, table, column, Trim(limits.Current().AsString("SETCARATTERI"))));
}

}  // namespace

void RequireTextsFit(Transaction& transaction, const std::string& table, const std::vector<ColumnText>& texts) {
  // The table and column names are pasted into the SQL text, so only plain identifiers are
  // accepted.
  if (!IsPlainIdentifier(table)) throw OperationError(fmt::format("Nome di tabella non valido: \"{}\"", table));
  for (const ColumnText& text : texts) {
    if (text.text->empty()) continue;
    if (!IsPlainIdentifier(text.column))
      throw OperationError(fmt::format("Nome di campo non valido: \"{}\"", text.column));
    // The engine's own conversion to the column's type, as the write would make it.
    Statement cast(transaction, "SELECT CAST(:VALORE AS TYPE OF COLUMN " + Quoted(table) + "." + Quoted(text.column) +
                                    ") FROM RDB$DATABASE");
    cast.Bind("VALORE", *text.text);
    try {
      cast.ExecuteAndFetchFirst();
    } catch (const DatabaseError& failure) {
      if (!failure.ValueDoesNotFit()) throw;
      cast.Close();
      // A string-truncation error means the text is too long; any other fit failure is reported as
      // a character set one.
      Refuse(transaction, table, text.column, failure.Mentions(isc_string_truncation));
    }
  }
}

}  // namespace varnek::db
