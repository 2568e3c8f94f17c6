#pragma once
// The two transcoding tables of the archive: QIMDATI1 ties a customer's own product code (DESCRIZIONE1) to the
// EANs of its carton (DESCRIZIONE2) and kit (DESCRIZIONE3) and to its units per pack (DESCRIZIONE4); QIMDATI2
// turns other barcodes (DESCRIZIONE1) into an article (DESCRIZIONE2) and a customer code (DESCRIZIONE3). Both
// take their ids from the generator IDQIMDATI1COUNTER.
#include <cstdint>
#include <string>

#include "db/GeneratedKeyTable.h"
#include "db/Record.h"
#include "db/Statement.h"

namespace varnek::db {
class Transaction;
}  // namespace varnek::db

namespace varnek::archive {

// One row of either table. A new record has id 0 and empty texts.
struct TranscodingRow {
  int32_t id = 0;
  db::TextField<64> description1;
  db::TextField<64> description2;
  db::TextField<64> description3;
  db::TextField<64> description4;

  template <class V>
  void Columns(V& v) {
    v("ID", id, db::kKeyColumn);
    v("DESCRIZIONE1", description1);
    v("DESCRIZIONE2", description2);
    v("DESCRIZIONE3", description3);
    v("DESCRIZIONE4", description4);
  }
};

enum class TranscodingTableName { kCustomerCodes, kBarcodes };  // QIMDATI1, QIMDATI2
enum class TranscodingColumn { kDescription1, kDescription2, kDescription3 };

// One of the tables on a transaction of the caller, which it never starts, commits or rolls back. Statements are
// prepared on first use and reused.
class TranscodingTable {
 public:
  TranscodingTable(db::Transaction& transaction, TranscodingTableName table);
  TranscodingTable(const TranscodingTable&) = delete;
  TranscodingTable& operator=(const TranscodingTable&) = delete;

  // The first row whose column equals the text (a text the column cannot hold matches none).
  bool FindBy(TranscodingColumn column, const std::string& text, TranscodingRow& row);
  // Writes the row by its id; a row with id 0 is new: it takes a new id, which it keeps, and is inserted (an id
  // already in the table fails instead of replacing that row).
  void Save(TranscodingRow& row);

 private:
  db::Statement find_by_description1_, find_by_description2_, find_by_description3_;
  db::GeneratedKeyTable<TranscodingRow> rows_;
};

}  // namespace varnek::archive
