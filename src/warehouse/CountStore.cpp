/*
 * Wraps prepared statements over QIMLOCATION and QIMINVENTARI on the caller's transaction. Each
 * look-up rebinds its own statement and copies the first row into a record. A generator supplies
 * new session ids, and rows are saved through a generated-key table. The three totals share one
 * helper that reads a SUM column. Both session queries match rows whose timestamp falls on the
 * given day and take the one with the highest IDSESSIONE.
 */
#include "warehouse/CountStore.h"

#include <fmt/format.h>

namespace varnek::warehouse {

namespace {

constexpr const char* kSqlLocation = "SELECT * FROM QIMLOCATION WHERE CODICE=:CODICE";

// CAST(DATAORA AS DATE) drops the time of day, so every row of that day matches. FIRST 1 with
// IDSESSIONE DESC picks the highest session id among them.
constexpr const char* kSqlSession =
    "SELECT FIRST 1 IDSESSIONE, DESCRIZIONESESSIONE FROM QIMINVENTARI\n"
    "WHERE LOCATION=:LOCATION AND CAST(DATAORA AS DATE)=:DATA\n"
    "ORDER BY IDSESSIONE DESC";

constexpr const char* kSqlNamedSession =
    "SELECT FIRST 1 IDSESSIONE, DESCRIZIONESESSIONE FROM QIMINVENTARI\n"
    "WHERE LOCATION=:LOCATION AND CAST(DATAORA AS DATE)=:DATA AND DESCRIZIONESESSIONE=:DESCRIZIONESESSIONE\n"
    "ORDER BY IDSESSIONE DESC";

// GEN_ID with increment 1 advances the generator, so each call consumes an id even if no row is
// ever written with it.
constexpr const char* kSqlSessionGenId = "SELECT GEN_ID(QIMINVENTARI_IDSESSIONE, 1) AS VALORE FROM RDB$DATABASE";

constexpr const char* kSqlLoad = "SELECT * FROM QIMINVENTARI WHERE ID=:ID";

constexpr const char* kSqlSessionTotal =
    "SELECT SUM(QUANTITA) AS QUANTITA FROM QIMINVENTARI WHERE IDSESSIONE=:IDSESSIONE";

constexpr const char* kSqlArticleTotal =
    "SELECT SUM(QUANTITA) AS QUANTITA FROM QIMINVENTARI\n"
    "WHERE LOCATION=:LOCATION AND IDSESSIONE=:IDSESSIONE AND ARTICOLO=:ARTICOLO";

constexpr const char* kSqlCustomerCodeTotal =
    "SELECT SUM(QUANTITA) AS QUANTITA FROM QIMINVENTARI WHERE IDSESSIONE=:IDSESSIONE AND ARTICOLO3=:ARTICOLO3";

}  // namespace

// Day and month are padded to two digits and the year to four, in that order; the time parts are
// read but not used.
std::string FirstSessionDescription(DateTime day) {
  int year, month, date, hour, minute, second, millisecond;
  day.ToParts(year, month, date, hour, minute, second, millisecond);
  return fmt::format("{:02}/{:02}/{:04} 001", date, month, year);
}

CountStore::CountStore(db::Transaction& transaction)
    : location_(transaction, kSqlLocation),
      session_(transaction, kSqlSession),
      named_session_(transaction, kSqlNamedSession),
      session_gen_id_(transaction, kSqlSessionGenId),
      load_(transaction, kSqlLoad),
      rows_(transaction, "QIMINVENTARI", "QIMINVENTARI_ID"),
      session_total_(transaction, kSqlSessionTotal),
      article_total_(transaction, kSqlArticleTotal),
      customer_code_total_(transaction, kSqlCustomerCodeTotal) {}

bool CountStore::FindLocation(const std::string& code, StorageLocation& location) {
  location_.Bind("CODICE", code);
  if (!location_.FindFirst()) return false;
  db::ReadColumns(location_.Current(), location);
  return true;
}

bool CountStore::FindSession(const std::string& location, DateTime day, CountSession& session) {
  session_.Bind("LOCATION", location).BindDate("DATA", day);
  if (!session_.FindFirst()) return false;
  db::ReadColumns(session_.Current(), session);
  return true;
}

bool CountStore::FindSession(const std::string& location, DateTime day, const std::string& description,
                             CountSession& session) {
  named_session_.Bind("LOCATION", location).BindDate("DATA", day).Bind("DESCRIZIONESESSIONE", description);
  if (!named_session_.FindFirst()) return false;
  db::ReadColumns(named_session_.Current(), session);
  return true;
}

// The 64-bit generator value is narrowed to the 32-bit session id held by CountRow.
int32_t CountStore::NextSessionId() { return static_cast<int32_t>(db::NextGeneratorValue(session_gen_id_)); }

bool CountStore::Load(int id, CountRow& row) {
  load_.Bind("ID", id);
  if (!load_.ExecuteAndFetchFirst()) return false;
  db::ReadColumns(load_.Current(), row);
  return true;
}

void CountStore::Save(CountRow& row) { rows_.Save(row); }

std::optional<int64_t> CountStore::Sum(db::Statement& query) {
  // SUM over no rows yields one row with a null QUANTITA, reported as no value. Rows whose
  // quantities add up to zero report 0.
  if (!query.FindFirst() || query.Current().IsNull("QUANTITA")) return std::nullopt;
  return query.Current().AsInteger("QUANTITA");
}

int64_t CountStore::SessionTotal(int session_id) {
  session_total_.Bind("IDSESSIONE", session_id);
  // No readings give 0 here, whereas ArticleTotal lets its caller tell an uncounted article from a
  // zero count.
  return Sum(session_total_).value_or(0);
}

std::optional<int64_t> CountStore::ArticleTotal(const std::string& location, int session_id,
                                                const std::string& article) {
  article_total_.Bind("LOCATION", location).Bind("IDSESSIONE", session_id).Bind("ARTICOLO", article);
  return Sum(article_total_);
}

int64_t CountStore::CustomerCodeTotal(int session_id, const std::string& customer_code) {
  // Unlike ArticleTotal, this sum is not limited to a location; it covers the whole session.
  customer_code_total_.Bind("IDSESSIONE", session_id).Bind("ARTICOLO3", customer_code);
  return Sum(customer_code_total_).value_or(0);
}

}  // namespace varnek::warehouse
