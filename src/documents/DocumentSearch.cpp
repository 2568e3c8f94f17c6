#include "documents/DocumentSearch.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <array>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "db/Record.h"
#include "db/Statement.h"
#include "db/Transaction.h"

namespace varnek::documents {

namespace {

constexpr const char* kOrderRefused = "Ordinamento %d non valido";
constexpr const char* kRowsLimitRefused = "RowsLimit non valido: First %d, Skip %d";

// {series} is the header's series column, {subject_table} and {subject_column} where its subject is.
constexpr const char* kSqlSelect =
    "SELECT A.ID, A.DATADOCUMENTO, A.NDOCUMENTO, B.RAGSOC, {series} FROM {header} A LEFT JOIN {subject_table} B "
    "ON A.{subject_column}=B.CODICE WHERE A.LINEA=:LINEA";
constexpr const char* kSqlCount = "SELECT COUNT(*) FROM ({})";
constexpr const char* kSqlPage = "SELECT FIRST :ROWS_FIRST SKIP :ROWS_SKIP * FROM({}) ORDER BY {}";

// A row of a page: the header's columns and its subject's name.
struct FoundDocument {
  int64_t id = 0;
  DateTime date;
  std::string number;
  std::string series_code;
  std::string subject_name;

  template <class V>
  void Columns(V& v) {
    v("ID", id);
    v("DATADOCUMENTO", date);
    v("NDOCUMENTO", number);
    v("SERDOC", series_code);
    v("RAGSOC", subject_name);
  }
};

bool HasFirstDate(const DocumentFilter& f) { return f.range && !f.range->first_date.IsZero(); }
bool HasLastDate(const DocumentFilter& f) { return f.range && !f.range->last_date.IsZero(); }
bool HasFirstNumber(const DocumentFilter& f) { return f.range && !f.range->first_number.empty(); }
bool HasLastNumber(const DocumentFilter& f) { return f.range && !f.range->last_number.empty(); }

// What the conditions are chosen by: the filter, and whether a lone first date still means that day only.
struct Criteria {
  const DocumentFilter& filter;
  bool lone_day_only;
};

// A condition of the search and when it applies, in the order they are written. {lines} and {link} are the
// lines table of the kind and its column holding the header's ID.
struct Condition {
  bool (*applies)(const Criteria& criteria);
  const char* sql;
};

const std::array<Condition, 9> kConditions = {{
    {[](const Criteria& c) { return !c.filter.general.document_type.empty(); }, "A.TIPODOCUMENTO=:TIPODOCUMENTO"},
    // A lone first date is written as an equality, and widened as a lower bound, so that an index on the date
    // serves both.
    {[](const Criteria& c) { return HasFirstDate(c.filter) && c.lone_day_only; }, "A.DATADOCUMENTO=:DATA_INIZIO"},
    {[](const Criteria& c) { return HasFirstDate(c.filter) && !c.lone_day_only; }, "A.DATADOCUMENTO>=:DATA_INIZIO"},
    // A first number is a lower bound in a range of dates, otherwise a part of the number.
    {[](const Criteria& c) { return HasFirstNumber(c.filter) && HasLastDate(c.filter); },
     "UPPER(A.NDOCUMENTO)>=:NUMERO_INIZIO"},
    {[](const Criteria& c) { return HasFirstNumber(c.filter) && !HasLastDate(c.filter); },
     "A.NDOCUMENTO CONTAINING :NUMERO_INIZIO"},
    {[](const Criteria& c) { return HasLastDate(c.filter); }, "A.DATADOCUMENTO<=:DATA_FINE"},
    {[](const Criteria& c) { return HasLastNumber(c.filter); }, "UPPER(A.NDOCUMENTO)<=:NUMERO_FINE"},
    {[](const Criteria& c) { return c.filter.subject.has_value(); }, "B.RAGSOC CONTAINING :RAGSOC"},
    {[](const Criteria& c) { return c.filter.contained_text.has_value(); },
     "EXISTS(SELECT * FROM {lines} C WHERE C.{link}=A.ID AND (C.DESCRIZIONE CONTAINING :TESTO_CONTENUTO OR "
     "C.CODICEARTICOLO CONTAINING :TESTO_CONTENUTO OR C.CODICEARTICOLOCLIFOR CONTAINING :TESTO_CONTENUTO OR "
     "C.SERIALE CONTAINING :TESTO_CONTENUTO))"},
}};

// The orders a page may take, by "Ordinamento". The ID last keeps documents that tie in the order on the same
// page from one request to the next.
constexpr std::array<const char*, 4> kOrders = {
    "DATADOCUMENTO ASC, NDOCUMENTO ASC, ID ASC",
    "DATADOCUMENTO DESC, NDOCUMENTO DESC, ID DESC",
    "RAGSOC ASC, ID ASC",
    "RAGSOC DESC, ID DESC",
};

std::string FilterSql(const DocumentLayout& layout, const Criteria& criteria) {
  std::string sql =
      fmt::format(kSqlSelect, fmt::arg("series", layout.has_series_code ? "A.SERDOC" : "NULL AS SERDOC"),
                  fmt::arg("header", layout.header_table), fmt::arg("subject_table", layout.subject.table),
                  fmt::arg("subject_column", layout.subject.header_column));
  for (const Condition& condition : kConditions) {
    if (!condition.applies(criteria)) continue;
    sql += " AND ";
    sql += fmt::format(fmt::runtime(condition.sql), fmt::arg("lines", layout.lines_table),
                       fmt::arg("link", layout.link_column));
  }
  return sql;
}

}  // namespace

DocumentSearch::DocumentSearch(db::Transaction& transaction, const DocumentLayout& layout, const DocumentFilter& filter)
    : transaction_(transaction),
      layout_(layout),
      filter_(filter),
      lone_day_only_(!HasLastDate(filter)),
      sql_(FilterSql(layout, {filter, lone_day_only_})) {}

void DocumentSearch::WidenLoneFirstDate() {
  lone_day_only_ = false;
  sql_ = FilterSql(layout_, {filter_, lone_day_only_});
}

bool DocumentSearch::CanWidenLoneFirstDate() const {
  return lone_day_only_ && HasFirstDate(filter_) && !HasLastDate(filter_);
}

void DocumentSearch::BindFilter(db::Statement& statement) const {
  // The written conditions decide which markers the query has: each value is bound where a condition uses it.
  auto bind = [&statement](const char* name, const auto& value) {
    if (statement.HasParam(name)) statement.Bind(name, value);
  };
  auto bind_date = [&statement](const char* name, DateTime value) {
    if (statement.HasParam(name)) statement.BindDate(name, value);
  };
  bind("LINEA", filter_.general.line);
  bind("TIPODOCUMENTO", filter_.general.document_type);
  if (filter_.range) {
    bind_date("DATA_INIZIO", filter_.range->first_date);
    bind("NUMERO_INIZIO", filter_.range->first_number);
    bind_date("DATA_FINE", filter_.range->last_date);
    bind("NUMERO_FINE", filter_.range->last_number);
  }
  if (filter_.subject) bind("RAGSOC", filter_.subject->name);
  if (filter_.contained_text) bind("TESTO_CONTENUTO", filter_.contained_text->text);
}

std::string DocumentSearch::CountSql() const { return fmt::format(kSqlCount, sql_); }

std::string DocumentSearch::PageSql(int order) const {
  if (order < 0 || static_cast<size_t>(order) >= kOrders.size())
    throw OperationError(fmt::sprintf(kOrderRefused, order));
  return fmt::format(kSqlPage, sql_, kOrders[order]);
}

int64_t DocumentSearch::Count() {
  db::Statement query(transaction_, CountSql());
  BindFilter(query);
  if (!query.ExecuteLookup() || !query.Fetch()) return 0;
  const int64_t count = db::Row::ToInteger(query.Current().Value(0));
  query.Close();
  return count;
}

std::vector<DocumentListItem> DocumentSearch::Page(const RowsLimit& rows) {
  const std::string sql = PageSql(rows.order);
  if (rows.first < 0 || rows.skip < 0) throw OperationError(fmt::sprintf(kRowsLimitRefused, rows.first, rows.skip));
  db::Statement query(transaction_, sql);
  BindFilter(query);
  query.Bind("ROWS_FIRST", rows.first).Bind("ROWS_SKIP", rows.skip);
  std::vector<DocumentListItem> items;
  if (!query.ExecuteLookup()) return items;
  while (query.Fetch()) {
    FoundDocument row;
    db::ReadColumns(query.Current(), row);
    DocumentListItem& item = items.emplace_back();
    item.id = row.id;
    item.date = row.date;
    item.number = row.number;
    item.series_code = row.series_code;
    // The list shows a name on one line: a final line break goes, any other becomes a space.
    item.subject_name = ReplaceLineEnds(row.subject_name, " ", true);
  }
  return items;
}

}  // namespace varnek::documents
