/*
 * Wraps one transcoding table, QIMDATI1 for customer codes and QIMDATI2 for any other name, with
 * three lookups by description column and one upsert. The constructor prepares every statement on
 * the caller's transaction. FindBy picks the statement for the column, binds the text and copies
 * the first matching row into a TranscodingRow. Save gives a row with id 0 a new id, binds all its
 * columns and writes it. Both tables draw new ids from the same generator.
 */
#include "production/TranscodingTables.h"

#include <fmt/format.h>

namespace varnek::production {

namespace {

const char* TableOf(TranscodingTableName table) {
  return table == TranscodingTableName::kCustomerCodes ? "QIMDATI1" : "QIMDATI2";
}

// The column name serves as both field and parameter name: DESCRIZIONE2 on QIMDATI1 gives "SELECT
// * FROM QIMDATI1 WHERE DESCRIZIONE2=:DESCRIZIONE2".
std::string FindSql(TranscodingTableName table, const char* column) {
  return fmt::format("SELECT * FROM {} WHERE {}=:{}", TableOf(table), column, column);
}

// With no MATCHING clause, Firebird's UPDATE OR INSERT finds an existing row by the table's
// primary key.
std::string SaveSql(TranscodingTableName table) {
  return fmt::format(
      "UPDATE OR INSERT INTO {}(ID, DESCRIZIONE1, DESCRIZIONE2, DESCRIZIONE3, DESCRIZIONE4)\n"
      "VALUES(:ID, :DESCRIZIONE1, :DESCRIZIONE2, :DESCRIZIONE3, :DESCRIZIONE4)",
      TableOf(table));
}

constexpr const char* kSqlGenId = "SELECT GEN_ID(IDQIMDATI1COUNTER, 1) AS VALORE FROM RDB$DATABASE";

}  // namespace

TranscodingTable::TranscodingTable(db::Transaction& transaction, TranscodingTableName table)
    : find_by_description1_(transaction, FindSql(table, "DESCRIZIONE1")),
      find_by_description2_(transaction, FindSql(table, "DESCRIZIONE2")),
      find_by_description3_(transaction, FindSql(table, "DESCRIZIONE3")),
      save_(transaction, SaveSql(table)),
      gen_id_(transaction, kSqlGenId) {}

// Only the first match is read, and `row` is left untouched when nothing matches.
bool TranscodingTable::FirstRow(db::Statement& query, TranscodingRow& row) {
  if (!query.FindFirst()) return false;
  db::ReadColumns(query.Current(), row);
  return true;
}

bool TranscodingTable::FindBy(TranscodingColumn column, const std::string& text, TranscodingRow& row) {
  switch (column) {
    case TranscodingColumn::kDescription1:
      return FirstRow(find_by_description1_.Bind("DESCRIZIONE1", text), row);
    case TranscodingColumn::kDescription2:
      return FirstRow(find_by_description2_.Bind("DESCRIZIONE2", text), row);
    case TranscodingColumn::kDescription3:
      return FirstRow(find_by_description3_.Bind("DESCRIZIONE3", text), row);
  }
  // Reached only for a value outside the three listed columns.
  return false;
}

void TranscodingTable::Save(TranscodingRow& row) {
  // Only a zero id takes the next generator value, and the row keeps it.
  db::TakeKeyIfZero(row.id, gen_id_);
  db::BindColumns(save_, row);
  save_.Execute();
}

}  // namespace varnek::production
