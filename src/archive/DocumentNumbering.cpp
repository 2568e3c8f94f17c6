#include "archive/DocumentNumbering.h"

#include <fmt/printf.h>

#include <algorithm>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "db/Catalogue.h"
#include "db/Record.h"
#include "db/Row.h"
#include "db/Statement.h"
#include "db/Transaction.h"

namespace varnek::archive {

namespace {

constexpr int kDefaultDigits = 4;
constexpr size_t kMaxNumberLength = 12;

constexpr const char* kSqlLine =
    "SELECT NCIFRENUMDOC, ESTENSIONENUMERAZIONE, ABILITANUMERATORE, NOMENUMERATORE, INCREMENTONUMDOCDATAPIUREC "
    "FROM LINEE WHERE NOME=:NOME";
constexpr const char* kSqlLockLine = "SELECT NOME FROM LINEE WHERE NOME=:NOME WITH LOCK";

constexpr const char* kNoNumber = "Nessun numero disponibile per la linea \"%s\"";

bool IsOne(const db::Row& row, std::string_view column) { return Trim(row.AsString(column)) == "1"; }

}  // namespace

std::string ZeroPadded(long long value, int digits) {
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < digits) text.insert(0, static_cast<size_t>(digits) - text.size(), '0');
  return text;
}

std::string NextCountedNumber(std::string_view previous, int digits, std::string_view suffix) {
  size_t head = std::min(previous.size(), static_cast<size_t>(std::max(digits, 0)));
  int number = 0;
  if (!TryStrToInt(previous.substr(0, head), number) || number < 0) return {};
  std::string next = ZeroPadded(static_cast<long long>(number) + 1, digits);
  next += suffix.empty() ? previous.substr(head) : suffix;
  return next;
}

DocumentNumbering::DocumentNumbering(db::Transaction& transaction, std::string table, DateTime today)
    : transaction_(transaction), table_(std::move(table)), today_(today) {}

NumberingLine DocumentNumbering::ReadLine(const std::string& line) {
  NumberingLine settings;
  db::Statement query(transaction_, kSqlLine);
  query.Bind("NOME", line);
  if (!query.FindFirst()) return settings;
  const db::Row& row = query.Current();
  settings.found = true;
  settings.suffix = Trim(row.AsString("ESTENSIONENUMERAZIONE"));
  std::string digits = Trim(row.AsString("NCIFRENUMDOC"));
  if (!digits.empty() && !TryStrToInt(digits, settings.digits)) settings.digits = kDefaultDigits;
  if (IsOne(row, "ABILITANUMERATORE")) settings.generator = Trim(row.AsString("NOMENUMERATORE"));
  settings.by_date = IsOne(row, "INCREMENTONUMDOCDATAPIUREC");
  return settings;
}

std::string DocumentNumbering::Next(const std::string& line) {
  NumberingLine settings = ReadLine(line);
  std::string number;
  if (settings.digits <= 0)
    number = "1" + settings.suffix;
  else if (!settings.generator.empty())
    number = FromGenerator(settings);
  else
    number = Counted(line, settings);
  number = db::CutText(number, kMaxNumberLength);
  if (number.empty()) throw OperationError(fmt::sprintf(kNoNumber, line));
  return number;
}

std::string DocumentNumbering::FromGenerator(const NumberingLine& settings) {
  // The name comes from a table: only a generator the catalogue knows reaches the statement.
  std::string name = db::CheckedGeneratorName(settings.generator, transaction_.Owner(), &transaction_);
  db::Statement next(transaction_, "SELECT GEN_ID(" + name + ",1) FROM RDB$DATABASE");
  return ZeroPadded(db::NextGeneratorValue(next), settings.digits) + settings.suffix;
}

void DocumentNumbering::LockLine(const std::string& line) {
  db::Statement lock(transaction_, kSqlLockLine);
  lock.Bind("NOME", line);
  lock.ExecuteAndFetchFirst();
}

std::string DocumentNumbering::Counted(const std::string& line, const NumberingLine& settings) {
  if (settings.found) LockLine(line);
  std::string period;
  db::Statement last(transaction_);
  if (settings.by_date) {
    db::Statement latest(transaction_, "SELECT MAX(DATADOCUMENTO) AS MAX_DATA FROM " + table_ + " WHERE LINEA=:LINEA");
    latest.Bind("LINEA", line);
    DateTime day = latest.ExecuteAndFetchFirst() ? latest.Current().AsDateTime("MAX_DATA") : DateTime{};
    period = day.IsZero() ? "AND(DATADOCUMENTO IS NULL)" : "AND(DATADOCUMENTO=:GIORNO)";
    last.SetSql("SELECT NDOCUMENTO FROM " + table_ + " WHERE (LINEA=:LINEA) " + period +
                " AND(NDOCUMENTO IS NOT NULL) ORDER BY NDOCUMENTO DESC");
    if (!day.IsZero()) last.BindDate("GIORNO", day);
  } else {
    int year, month, day, hour, minute, second, ms;
    today_.ToParts(year, month, day, hour, minute, second, ms);
    last.SetSql("SELECT NDOCUMENTO FROM " + table_ +
                " WHERE (LINEA=:LINEA) AND(DATADOCUMENTO>=:DAL) AND (DATADOCUMENTO<=:AL)"
                " AND(NDOCUMENTO IS NOT NULL) ORDER BY NDOCUMENTO DESC");
    last.BindDate("DAL", DateTime::FromParts(year, 1, 1)).BindDate("AL", DateTime::FromParts(year, 12, 31));
  }
  last.Bind("LINEA", line);
  if (!last.FindFirst()) return ZeroPadded(1, settings.digits) + settings.suffix;
  return NextCountedNumber(Trim(last.Current().AsString("NDOCUMENTO")), settings.digits, settings.suffix);
}

}  // namespace varnek::archive
