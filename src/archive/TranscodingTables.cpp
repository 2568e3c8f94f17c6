/*
 * Binds one of the two transcoding tables to the caller's transaction. The constructor prepares
 * one equality lookup for each searchable description column and a generated-key row writer for
 * the chosen table. FindBy picks the lookup for the requested column, binds the text and reads the
 * first matching row into the caller's row, and Save hands the row to the writer.
 */
#include "archive/TranscodingTables.h"

#include <fmt/format.h>

#include "db/RecordQueries.h"

namespace varnek::archive {

namespace {

// Any value other than kCustomerCodes maps to the second table.
const char* TableOf(TranscodingTableName table) {
  return table == TranscodingTableName::kCustomerCodes ? "QIMDATI1" : "QIMDATI2";
}

std::string FindSql(TranscodingTableName table, const char* column) {
  return fmt::format("SELECT * FROM {} WHERE {}=:{}", TableOf(table), column, column);
}

// Both tables take their ids from the generator of the first.
constexpr const char* kGenerator = "IDQIMDATI1COUNTER";

}  // namespace

TranscodingTable::TranscodingTable(db::Transaction& transaction, TranscodingTableName table)
    : find_by_description1_(transaction, FindSql(table, "DESCRIZIONE1")),
      find_by_description2_(transaction, FindSql(table, "DESCRIZIONE2")),
      find_by_description3_(transaction, FindSql(table, "DESCRIZIONE3")),
      rows_(transaction, TableOf(table), kGenerator) {}

bool TranscodingTable::FindBy(TranscodingColumn column, const std::string& text, TranscodingRow& row) {
  switch (column) {
    case TranscodingColumn::kDescription1:
      return db::ReadFirst(find_by_description1_.Bind("DESCRIZIONE1", text), row);
    case TranscodingColumn::kDescription2:
      return db::ReadFirst(find_by_description2_.Bind("DESCRIZIONE2", text), row);
    case TranscodingColumn::kDescription3:
      return db::ReadFirst(find_by_description3_.Bind("DESCRIZIONE3", text), row);
  }
  // Reached only for a column value outside the enumerators, and reports that no row was found.
  return false;
}

void TranscodingTable::Save(TranscodingRow& row) { rows_.Save(row); }

}  // namespace varnek::archive
