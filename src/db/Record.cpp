#include "db/Record.h"

#include "common/Exceptions.h"
#include "db/Statement.h"

namespace varnek::db {

namespace {

// Length of the UTF-8 sequence starting at text[pos]; 1 for a byte that starts no complete sequence.
size_t SequenceLength(std::string_view text, size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  size_t length = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 1;
  if (pos + length > text.size()) return 1;
  for (size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) return 1;
  return length;
}

}  // namespace

std::string CutText(std::string_view text, size_t width) {
  if (text.size() <= width) return std::string(text);  // fewer bytes than the width: nothing to cut
  size_t pos = 0;
  for (size_t count = 0; count < width && pos < text.size(); ++count) pos += SequenceLength(text, pos);
  return std::string(text.substr(0, pos));
}

void BindKey(Statement& statement, std::string_view name, int64_t key) { statement.Bind(name, key); }

void BindOrNull(Statement& statement, std::string_view name, std::string_view text) {
  if (text.empty())
    statement.BindNull(name);
  else
    statement.Bind(name, text);
}

void BindOrNull(Statement& statement, std::string_view name, int value) {
  BindOrNull(statement, name, static_cast<int64_t>(value));
}

void BindOrNull(Statement& statement, std::string_view name, int64_t value) {
  if (value == 0)
    statement.BindNull(name);
  else
    statement.Bind(name, value);
}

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
  return index < 0 ? kNull : row_.Value(static_cast<size_t>(index));
}

int64_t NextGeneratorValue(Statement& generator_query) {
  if (!generator_query.ExecuteAndFetchFirst())
    throw DatabaseError("Nessun valore restituito dal generatore:\r\n" + generator_query.Sql());
  const Row& row = generator_query.Current();
  return Row::ToInteger(row.Value(size_t{0}));
}

}  // namespace varnek::db
