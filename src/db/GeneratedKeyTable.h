#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "db/Record.h"
#include "db/Statement.h"

namespace varnek::db {

class Transaction;

// The statements behind GeneratedKeyTable, apart from the record type.
class GeneratedKeyWrites {
 public:
  // Fails (a fault of the program) when no column is the key.
  GeneratedKeyWrites(Transaction& transaction, std::string table, std::string generator,
                     const std::vector<std::string>& columns, std::string key_column);

  Statement& Insert() { return insert_; }
  Statement& UpdateOrInsert() { return update_or_insert_; }
  int64_t NextKey();
  // Runs the bound INSERT of a record whose key is `key`. When the table already holds that key the engine
  // refuses the row; the failure then says that the generator is behind the table's rows.
  void ExecuteInsert(int64_t key);

 private:
  bool KeyExists(int64_t key);

  Transaction& transaction_;
  std::string table_;
  std::string generator_;
  std::string key_column_;
  Statement insert_;
  Statement update_or_insert_;
  Statement next_key_;
};

// The writes of a table whose key comes from a generator, made from its record's column list (the key is the
// column declared with kKeyColumn). A new record (key 0) takes the generator's next value and is written with
// INSERT: when rows written by other programs have left the generator behind, that key is already taken and the
// write fails instead of replacing the row. A record that has a key is written with UPDATE OR INSERT by that key.
// Statements are prepared on first use; the caller's transaction is never ended here.
template <HasColumns R>
class GeneratedKeyTable {
 public:
  GeneratedKeyTable(Transaction& transaction, std::string table, std::string generator)
      : writes_(transaction, std::move(table), std::move(generator), ColumnNamesOf<R>(), KeyColumnOf()) {}

  // The generator's next value, for a new record whose other columns are made from its key.
  int64_t NextKey() { return writes_.NextKey(); }

  // Writes a record the table does not hold yet; a key of 0 first takes the generator's next value. The record
  // keeps its new key only when the write succeeds.
  void Insert(R& record) {
    VisitKeyColumn(record, [&](const char*, auto& key) {
      const auto given = key;
      if (key == 0) key = static_cast<std::remove_reference_t<decltype(key)>>(NextKey());
      try {
        BindColumns(writes_.Insert(), record);
        writes_.ExecuteInsert(key);
      } catch (...) {
        key = given;
        throw;
      }
    });
  }

  // A new record (key 0) is inserted as by Insert; one that has a key is written by that key.
  void Save(R& record) {
    bool is_new = false;
    VisitKeyColumn(record, [&](const char*, const auto& key) { is_new = key == 0; });
    if (is_new) return Insert(record);
    BindColumns(writes_.UpdateOrInsert(), record);
    writes_.UpdateOrInsert().Execute();
  }

 private:
  static std::string KeyColumnOf() {
    R record;
    std::string name;
    VisitKeyColumn(record, [&](const char* column, const auto&) { name = column; });
    return name;
  }

  GeneratedKeyWrites writes_;
};

}  // namespace varnek::db
