#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace varnek::db {

class Database;
class Transaction;

// Catalogue look-ups; names are compared as stored (unquoted names are upper case). Each runs in the
// given transaction, or in a plain one of its own when none is given.
bool TableExists(const std::string& table, Database& database, Transaction* transaction = nullptr);
bool FieldExists(const std::string& table, const std::string& field, Database& database,
                 Transaction* transaction = nullptr);
bool GeneratorExists(const std::string& generator, Database& database, Transaction* transaction = nullptr);
// The generator's value after adding `step`.
int64_t AdvanceGenerator(const std::string& generator, Database& database, int64_t step = 1,
                         Transaction* transaction = nullptr);

// Firebird's id of a text column's character set (RDB$CHARACTER_SET_ID); NONE (0) when the catalogue has none.
int ColumnCharacterSet(const std::string& table, const std::string& column, Database& database,
                       Transaction* transaction = nullptr);
// The text as a column of that character set can store it: each character the set cannot hold becomes '?'.
// A column without a character set (NONE) holds what the statements send it, cp1252 bytes; a WIN1252 column the
// characters cp1252 defines; Unicode and OCTETS columns any text. Other sets keep the text as it is, for the
// engine to judge.
std::string TextStorableIn(int character_set, std::string_view text);

// Names that come from configuration or requests reach SQL text only through these checks.
// A plain identifier: letters, digits, '_' and '$', not starting with a digit or '$'.
bool IsPlainIdentifier(std::string_view name);
// The name as Firebird stores an unquoted identifier (upper case) and quoted for SQL text, after checking
// that it is a plain identifier naming an existing table (or column of that table, or generator).
// Throws OperationError otherwise.
std::string CheckedTableName(const std::string& table, Database& database, Transaction* transaction = nullptr);
std::string CheckedFieldName(const std::string& table, const std::string& field, Database& database,
                             Transaction* transaction = nullptr);
std::string CheckedGeneratorName(const std::string& generator, Database& database, Transaction* transaction = nullptr);

}  // namespace varnek::db
