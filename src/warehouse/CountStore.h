#pragma once
// The stock-counting tables of the archive: the storage locations (QIMLOCATION, read only) and the counting rows
// (QIMINVENTARI). A counting session belongs to one location and one day through its opening row (a row without
// article); every reading is a row of its own, and totals are always sums of rows.
#include <cstdint>
#include <optional>
#include <string>

#include "common/DateTime.h"
#include "db/GeneratedKeyTable.h"
#include "db/Record.h"
#include "db/Statement.h"

namespace varnek::db {
class Transaction;
}  // namespace varnek::db

namespace varnek::warehouse {

struct StorageLocation {
  db::TextField<20> code;
  db::TextField<64> description;
  db::TextField<64> description2;
  db::TextField<64> description3;
  db::TextField<64> description4;

  template <class V>
  void Columns(V& v) {
    v("CODICE", code);
    v("DESCRIZIONE", description);
    v("DESCRIZIONE2", description2);
    v("DESCRIZIONE3", description3);
    v("DESCRIZIONE4", description4);
  }
};

// A counting session, as its rows name it.
struct CountSession {
  int32_t id = 0;
  std::string description;

  template <class V>
  void Columns(V& v) {
    v("IDSESSIONE", id);
    v("DESCRIZIONESESSIONE", description);
  }
};

// The description of the first session of a day: "dd/mm/yyyy 001".
std::string FirstSessionDescription(DateTime day);

// One row of QIMINVENTARI. In the GS1 manner `article` is the GS1 element string, `scanned` the text read and
// `customer_code` the customer's code of the product.
struct CountRow {
  int32_t id = 0;
  db::TextField<20> location;
  int32_t session_id = 0;
  db::TextField<20> session_description;
  DateTime timestamp;
  int32_t operator_code = 0;
  db::TextField<128> certificate;
  db::TextField<64> article;
  db::TextField<64> scanned;
  db::TextField<64> customer_code;
  int32_t quantity = 0;

  void SetSession(const CountSession& session) {
    session_id = session.id;
    session_description = session.description;
  }

  template <class V>
  void Columns(V& v) {
    v("ID", id, db::kKeyColumn);
    v("LOCATION", location);
    v("IDSESSIONE", session_id);
    v("DESCRIZIONESESSIONE", session_description);
    v("DATAORA", timestamp);
    v("OPERATORE", operator_code);
    v("CERTIFICATO", certificate);
    v("ARTICOLO", article);
    v("QUANTITA", quantity);
    v("ARTICOLO2", scanned);
    v("ARTICOLO3", customer_code);
  }
};

// The tables on a transaction of the caller, which it never starts, commits or rolls back. Statements are
// prepared on first use and reused. Look-ups by texts a client sent match nothing when a column cannot hold them.
class CountStore {
 public:
  explicit CountStore(db::Transaction& transaction);
  CountStore(const CountStore&) = delete;
  CountStore& operator=(const CountStore&) = delete;

  bool FindLocation(const std::string& code, StorageLocation& location);
  // The newest session opened on the location that day (with the description, the newest of that name).
  bool FindSession(const std::string& location, DateTime day, CountSession& session);
  bool FindSession(const std::string& location, DateTime day, const std::string& description, CountSession& session);
  int32_t NextSessionId();
  bool Load(int id, CountRow& row);
  // Writes the row by its id; a row with id 0 is new: it takes a new id, which it keeps, and is inserted (an id
  // already in the table fails instead of replacing that row).
  void Save(CountRow& row);

  // Sum of every quantity of the session (0 without any).
  int64_t SessionTotal(int session_id);
  // Sum of the article's quantities at the location in the session; nothing when it has no quantity there.
  std::optional<int64_t> ArticleTotal(const std::string& location, int session_id, const std::string& article);
  // Sum of the quantities of the session's readings tied to a customer code (0 without any).
  int64_t CustomerCodeTotal(int session_id, const std::string& customer_code);

 private:
  std::optional<int64_t> Sum(db::Statement& query);

  db::Statement location_, session_, named_session_, session_gen_id_, load_;
  db::GeneratedKeyTable<CountRow> rows_;
  db::Statement session_total_, article_total_, customer_code_total_;
};

}  // namespace varnek::warehouse
