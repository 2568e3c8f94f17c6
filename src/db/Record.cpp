/*
 * Implements the part of the record layer that is not a template: the NULL-on-empty binding,
 * RowReader's column lookup, and the SQL built from column lists. Each BindOrNull binds NULL for
 * the empty value of its type (empty text, 0, 0.0 or a zero DateTime) and binds the value itself
 * otherwise, while BindKey always binds. Both write statements come from one builder, so INSERT
 * and UPDATE OR INSERT name the same parameters. CountOf and NextGeneratorValue read the first
 * column of the first row as an integer.
 */
#include "db/Record.h"

#include <fmt/format.h>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "db/RecordQueries.h"
#include "db/Statement.h"

namespace varnek::db {

namespace {

std::string WriteSql(std::string_view verb, std::string_view table, const std::vector<std::string>& columns) {
  // The second join places ", :" between the names and the literal ':' prefixes the first name.
  // For example, verb INSERT, table T and columns {A, B} give "INSERT INTO T(A, B) VALUES(:A,
  // :B)".
  return fmt::format("{} INTO {}({}) VALUES(:{})", verb, table, fmt::join(columns, ", "), fmt::join(columns, ", :"));
}

}  // namespace

std::string CutText(std::string_view text, size_t width) { return std::string(FirstCharacters(text, width)); }

void BindKey(Statement& statement, std::string_view name, int64_t key) { statement.Bind(name, key); }

void BindOrNull(Statement& statement, std::string_view name, std::string_view text) {
  if (text.empty())
    statement.BindNull(name);
  else
    statement.Bind(name, text);
}

// Widened to int64_t, so an int 0 gets the same NULL treatment as a 64-bit 0.
void BindOrNull(Statement& statement, std::string_view name, int value) {
  BindOrNull(statement, name, static_cast<int64_t>(value));
}

void BindOrNull(Statement& statement, std::string_view name, int64_t value) {
  if (value == 0)
    statement.BindNull(name);
  else
    statement.Bind(name, value);
}

// Only an exact zero (which includes -0.0) becomes NULL; any non-zero value, however small, is
// bound.
void BindOrNull(Statement& statement, std::string_view name, double value) {
  if (value == 0)
    statement.BindNull(name);
  else
    statement.Bind(name, value);
}

void BindOrNull(Statement& statement, std::string_view name, DateTime value) {
  if (value.IsZero())
    statement.BindNull(name);
  else
    statement.Bind(name, value);
}

void BindDateOrNull(Statement& statement, std::string_view name, DateTime value) {
  if (value.IsZero())
    statement.BindNull(name);
  else
    statement.BindDate(name, value);
}

const FieldValue& RowReader::ValueOf(std::string_view column) const {
  static const FieldValue kNull;
  const int index = row_.IndexOf(column);
  // A negative index means the row lacks the column. A static NULL value is then returned, so a
  // missing column reads as 0 or empty instead of throwing as Row::Value(name) does.
  return index < 0 ? kNull : row_.Value(static_cast<size_t>(index));
}

std::string InsertSql(std::string_view table, const std::vector<std::string>& columns) {
  return WriteSql("INSERT", table, columns);
}

std::string UpdateOrInsertSql(std::string_view table, const std::vector<std::string>& columns) {
  return WriteSql("UPDATE OR INSERT", table, columns);
}

std::string SelectList(const std::vector<std::string>& columns) { return fmt::format("{}", fmt::join(columns, ", ")); }

int64_t CountOf(Statement& count_query) {
  // No row gives a count of 0, not an error.
  return count_query.FindFirst() ? Row::ToInteger(count_query.Current().Value(size_t{0})) : 0;
}

int64_t NextGeneratorValue(Statement& generator_query) {
  if (!generator_query.ExecuteAndFetchFirst())
    throw DatabaseError("Nessun valore restituito dal generatore:\r\n" + generator_query.Sql());
  const Row& row = generator_query.Current();
  return Row::ToInteger(row.Value(size_t{0}));
}

}  // namespace varnek::db
