/*
 * Holds the prepared statements that GeneratedKeyTable writes through: an INSERT and an UPDATE OR
 * INSERT built from the record's column list, and a query for the generator's next value. The
 * caller binds the record and then calls ExecuteInsert. When the engine refuses the insert as a
 * duplicate and the key is found in the table, the failure is rethrown with a message that names
 * the generator; any other failure passes through unchanged.
 */
#include "db/GeneratedKeyTable.h"

#include <fmt/format.h>
#include <fmt/printf.h>
#include <ibase.h>

#include <stdexcept>

#include "common/Exceptions.h"

namespace varnek::db {

namespace {

// A printf-style format, filled in ExecuteInsert with the key column, the key, the table and the
// generator, in that order.
constexpr const char* kKeyTaken =
    "%s %d di %s è già presente: il generatore %s è rimasto indietro rispetto alle righe dell'archivio (nessuna "
    "riga è stata sostituita)";

}  // namespace

GeneratedKeyWrites::GeneratedKeyWrites(Transaction& transaction, std::string table, std::string generator,
                                       const std::vector<std::string>& columns, std::string key_column)
    : transaction_(transaction),
      table_(std::move(table)),
      generator_(std::move(generator)),
      key_column_(std::move(key_column)),
      insert_(transaction, InsertSql(table_, columns)),
      update_or_insert_(transaction, UpdateOrInsertSql(table_, columns)),
      next_key_(transaction, fmt::format("SELECT GEN_ID({},1) FROM RDB$DATABASE", generator_)) {
  if (key_column_.empty()) throw std::logic_error("The records of " + table_ + " declare no key column");
}

int64_t GeneratedKeyWrites::NextKey() { return NextGeneratorValue(next_key_); }

void GeneratedKeyWrites::ExecuteInsert(int64_t key) {
  try {
    insert_.Execute();
  } catch (const DatabaseError& failure) {
    const bool duplicate = failure.Mentions(isc_unique_key_violation) || failure.Mentions(isc_no_dup);
    // A duplicate on some other unique index, where the key itself is absent from the table, keeps
    // the engine's own failure.
    if (!duplicate || !KeyExists(key)) throw;
    // The original failure's SQL and GDS codes are carried over, so callers that test them see the
    // same values.
    throw DatabaseError(fmt::sprintf(kKeyTaken, key_column_, key, table_, generator_), failure.SqlCode(),
                        failure.GdsCode());
  }
}

bool GeneratedKeyWrites::KeyExists(int64_t key) {
  Statement query(transaction_, fmt::format("SELECT 1 FROM {} WHERE {}=:KEY", table_, key_column_));
  return query.Bind("KEY", key).ExecuteAndFetchFirst();
}

}  // namespace varnek::db
