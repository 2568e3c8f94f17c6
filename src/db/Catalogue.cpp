/*
 * Answers questions about a Firebird database's catalogue by reading its system tables
 * (RDB$RELATIONS, RDB$RELATION_FIELDS, RDB$GENERATORS, RDB$FIELDS). Every look-up goes through
 * QueryOne, which uses the caller's transaction or a plain one of its own for that single query.
 * Count turns the existence checks into COUNT(*) queries with bound names. The Checked* functions
 * chain IsPlainIdentifier, UpperAscii and an existence check before a name is spliced into SQL
 * text. TextStorableIn fits text to a column's character set, as reported by ColumnCharacterSet,
 * by a round trip through cp1252.
 */
#include "db/Catalogue.h"

#include <fmt/format.h>

#include <memory>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "db/Database.h"
#include "db/Statement.h"
#include "db/Transaction.h"

namespace varnek::db {

namespace {

// Firebird's ids of the character sets whose repertoire the text fitting knows.
constexpr int kCharsetNone = 0, kCharsetWin1252 = 53;

// Runs a one-row query in the caller's transaction or in a plain one released afterwards.
template <class BindAndRead>
auto QueryOne(Database& database, Transaction* transaction, const std::string& sql, BindAndRead&& bind_and_read) {
  // `own` is declared before `statement`, so the statement is destroyed first and never outlives
  // the transaction it was prepared in; the result of bind_and_read is already built by then.
  std::unique_ptr<Transaction> own;
  if (!transaction) {
    own = std::make_unique<Transaction>(database, TransactionKind::kPlain);
    transaction = own.get();
  }
  Statement statement(*transaction, sql);
  return bind_and_read(statement);
}

// The result is the TOT column of the first row, or 0 when the query yields no row; each parameter
// is bound by its name.
int64_t Count(Database& database, Transaction* transaction, const std::string& sql,
              std::initializer_list<std::pair<const char*, std::string>> params) {
  return QueryOne(database, transaction, sql, [&](Statement& statement) {
    for (auto& [name, value] : params) statement.Bind(name, value);
    return statement.ExecuteAndFetchFirst() ? statement.Current().AsInteger("TOT") : int64_t{0};
  });
}

std::string Quoted(const std::string& upper_name) { return "\"" + upper_name + "\""; }

}  // namespace

bool TableExists(const std::string& table, Database& database, Transaction* transaction) {
  return Count(database, transaction,
               "SELECT\n  COUNT(*) AS TOT\nFROM\n  RDB$RELATIONS\nWHERE\n  RDB$RELATION_NAME=:NOME",
               {{"NOME", table}}) > 0;
}

bool FieldExists(const std::string& table, const std::string& field, Database& database, Transaction* transaction) {
  return Count(database, transaction,
               "SELECT\n  COUNT(*) AS TOT\nFROM\n  RDB$RELATION_FIELDS\nWHERE\n  RDB$RELATION_NAME=:NOME\n  AND\n"
               "  RDB$FIELD_NAME=:CAMPO",
               {{"NOME", table}, {"CAMPO", field}}) > 0;
}

bool GeneratorExists(const std::string& generator, Database& database, Transaction* transaction) {
  return Count(database, transaction,
               "SELECT\n  COUNT(*) AS TOT\nFROM\n  RDB$GENERATORS\nWHERE\n  RDB$GENERATOR_NAME=:NOME",
               {{"NOME", generator}}) > 0;
}

// GEN_ID adds `step` and returns the new value: a generator at 41 with step 1 yields 42, and step
// 0 only reads the current value.
int64_t AdvanceGenerator(const std::string& generator, Database& database, int64_t step, Transaction* transaction) {
  // A generator name cannot be bound: it is checked to be a plain identifier and quoted instead.
  if (!IsPlainIdentifier(generator))
    throw OperationError(fmt::format("Nome di generatore non valido: \"{}\"", generator));
  // Unquoted names are stored upper case and quoted ones match exactly, so the name is upper-cased
  // before quoting: "my_gen" becomes "MY_GEN" in quotes.
  std::string sql =
      fmt::format("SELECT\n  GEN_ID({},{}) AS VALORE\nFROM\n  RDB$DATABASE", Quoted(UpperAscii(generator)), step);
  return QueryOne(database, transaction, sql, [](Statement& statement) {
    return statement.ExecuteAndFetchFirst() ? statement.Current().AsInteger("VALORE") : int64_t{0};
  });
}

int ColumnCharacterSet(const std::string& table, const std::string& column, Database& database,
                       Transaction* transaction) {
  return static_cast<int>(QueryOne(
      database, transaction,
      "SELECT\n  F.RDB$CHARACTER_SET_ID AS TOT\nFROM\n  RDB$RELATION_FIELDS R\n  JOIN RDB$FIELDS F ON "
      "F.RDB$FIELD_NAME=R.RDB$FIELD_SOURCE\nWHERE\n  R.RDB$RELATION_NAME=:NOME\n  AND\n  R.RDB$FIELD_NAME=:CAMPO",
      [&](Statement& statement) {
        statement.Bind("NOME", table).Bind("CAMPO", column);
        // A table or column the catalogue does not know yields no row, and the column is then
        // treated as NONE.
        return statement.ExecuteAndFetchFirst() ? statement.Current().AsInteger("TOT") : int64_t{kCharsetNone};
      }));
}

std::string TextStorableIn(int character_set, std::string_view text) {
  // Only NONE and WIN1252 columns are fitted here; every other id passes the text through
  // unchanged.
  if (character_set != kCharsetNone && character_set != kCharsetWin1252) return std::string(text);
  std::string bytes = Utf8ToCp1252(text);
  // The five bytes cp1252 leaves undefined: a NONE column keeps them, a WIN1252 one refuses them.
  if (character_set == kCharsetWin1252)
    for (char& byte : bytes)
      if (std::string_view("\x81\x8D\x8F\x90\x9D").find(byte) != std::string_view::npos) byte = '?';
  // Converting back gives the caller UTF-8 again, with only the characters the column can keep.
  return Cp1252ToUtf8(bytes);
}

bool IsPlainIdentifier(std::string_view name) {
  // Up to 63 characters: "_x$1" passes, while "", "1ab", "$a" and "a-b" fail.
  if (name.empty() || name.size() > 63) return false;
  char first = name.front();
  if (!((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z') || first == '_')) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$'))
      return false;
  return true;
}

std::string CheckedTableName(const std::string& table, Database& database, Transaction* transaction) {
  std::string upper = UpperAscii(table);
  // Because || short-circuits, a name that is not a plain identifier is refused before any query
  // runs. On success "clienti" comes back as "CLIENTI" in quotes, while the error message shows
  // the name as it was given.
  if (!IsPlainIdentifier(table) || !TableExists(upper, database, transaction))
    throw OperationError(fmt::format("Tabella \"{}\" non trovata nell'archivio", table));
  return Quoted(upper);
}

std::string CheckedFieldName(const std::string& table, const std::string& field, Database& database,
                             Transaction* transaction) {
  std::string upper = UpperAscii(field);
  // The table name is checked as well, since it is upper-cased and compared against the catalogue
  // together with the field.
  if (!IsPlainIdentifier(field) || !IsPlainIdentifier(table) ||
      !FieldExists(UpperAscii(table), upper, database, transaction))
    throw OperationError(fmt::format("Campo \"{}\" non trovato nella tabella \"{}\"", field, table));
  return Quoted(upper);
}

std::string CheckedGeneratorName(const std::string& generator, Database& database, Transaction* transaction) {
  std::string upper = UpperAscii(generator);
  if (!IsPlainIdentifier(generator) || !GeneratorExists(upper, database, transaction))
    throw OperationError(fmt::format("Generatore \"{}\" non trovato nell'archivio", generator));
  return Quoted(upper);
}

}  // namespace varnek::db
