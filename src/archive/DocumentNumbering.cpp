/*
 * Reads the numbering lines (LINEE) through four reusable statements bound to the caller's
 * transaction and derives a line's next document number. Next reads the line's settings and then
 * takes one of three paths. A digit count of zero or less gives a fixed "1" plus the suffix. A
 * line that enables a generator takes the generator's next value. Otherwise the highest stored
 * number of the line, in the current year or on the latest date, is incremented. Every result is
 * cut to twelve characters before the empty check.
 */
#include "archive/DocumentNumbering.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "db/Catalogue.h"
#include "db/RecordQueries.h"
#include "db/Row.h"
#include "db/Transaction.h"

namespace varnek::archive {

namespace {

// Used for lines without a row and for digit counts that are blank or do not read as a number.
constexpr int kDefaultDigits = 4;
// Longest number Next returns; db::CutText truncates longer ones.
constexpr size_t kMaxNumberLength = 12;

constexpr const char* kSqlLineByName = "SELECT * FROM LINEE WHERE NOME=:NOME";
constexpr const char* kSqlLinesOfKind = "SELECT * FROM LINEE WHERE TIPO=:TIPO";
constexpr const char* kSqlAllLines = "SELECT * FROM LINEE ORDER BY NOME";
// WITH LOCK takes a row lock that holds until the transaction ends; see Lock.
constexpr const char* kSqlLockLine = "SELECT NOME FROM LINEE WHERE NOME=:NOME WITH LOCK";

constexpr const char* kNoNumber = "Nessun numero disponibile per la linea \"%s\"";

// The digit count of a counted line: four when the line has none, or none that reads as a number.
int CountedDigits(const std::string& digits) {
  int count = kDefaultDigits;
  const std::string text = Trim(digits);
  // A blank text keeps four. After a failed parse, count is set back to four rather than relying
  // on whatever the parse left in it. "6" gives 6, while "0" gives 0, and Next then returns "1"
  // plus the suffix.
  if (!text.empty() && !TryStrToInt(text, count)) count = kDefaultDigits;
  return count;
}

}  // namespace

NumberingLines::NumberingLines(db::Transaction& transaction)
    : by_name_(transaction, kSqlLineByName),
      of_kind_(transaction, kSqlLinesOfKind),
      all_(transaction, kSqlAllLines),
      lock_(transaction, kSqlLockLine) {}

// The name is rebound on each call, so one prepared statement serves every lookup; `to` is left
// untouched when no row matches.
bool NumberingLines::Find(const std::string& name, NumberingLine& to) {
  by_name_.Bind("NOME", name);
  if (!by_name_.FindFirst()) return false;
  db::ReadColumns(by_name_.Current(), to);
  return true;
}

std::vector<NumberingLine> NumberingLines::OfKind(const std::string& kind_text) {
  // Matched as given: the kind text is neither trimmed nor case-folded here.
  of_kind_.Bind("TIPO", kind_text);
  return db::LookUpAll<NumberingLine>(of_kind_);
}

std::vector<NumberingLine> NumberingLines::All() { return db::LookUpAll<NumberingLine>(all_); }

void NumberingLines::Lock(const std::string& name) {
  lock_.Bind("NOME", name);
  // The row's content is not needed: fetching it is what takes the lock. A missing row fetches
  // nothing, and a row locked by another transaction raises the database error from FindFirst.
  lock_.FindFirst();
}

std::optional<int> LeadingCounter(std::string_view number, int digits) {
  int counter = 0;
  // Only the first `digits` characters are read, or fewer if the number is shorter; a negative
  // count is clamped to zero. For example, "0042/A" with 4 digits gives 42.
  if (!TryStrToInt(number.substr(0, static_cast<size_t>(std::max(digits, 0))), counter)) return std::nullopt;
  return counter;
}

// The width is a minimum only: 43 at 4 digits gives "0043", while 12345 stays "12345".
std::string ZeroPadded(long long value, int digits) { return fmt::format("{:0{}}", value, std::max(digits, 0)); }

std::string NextCountedNumber(std::string_view previous, int digits, std::string_view suffix) {
  const std::optional<int> counter = LeadingCounter(previous, digits);
  // A negative counter is refused just like a non-numeric one, so the caller gets an empty text
  // and fails.
  if (!counter || *counter < 0) return {};
  // The counter is widened to long long before adding one, so a counter at the int maximum cannot
  // overflow.
  std::string next = ZeroPadded(static_cast<long long>(*counter) + 1, digits);
  // Without a suffix, the tail after the counter is kept: "0042/A" becomes "0043/A". With suffix
  // "B" it becomes "0043B". A previous number shorter than `digits` leaves no tail.
  next +=
      suffix.empty() ? previous.substr(std::min(previous.size(), static_cast<size_t>(std::max(digits, 0)))) : suffix;
  return next;
}

DocumentNumbering::DocumentNumbering(db::Transaction& transaction, std::string table, DateTime today)
    : transaction_(transaction), lines_(transaction), table_(std::move(table)), today_(today) {}

std::string DocumentNumbering::Next(const std::string& line) {
  NumberingLine settings;
  const bool found = lines_.Find(line, settings);
  // When the line has no row, its settings stay at their defaults: empty suffix and generator off,
  // so the counted path runs with four digits.
  const int digits = found ? CountedDigits(settings.digits) : kDefaultDigits;
  const std::string suffix = Trim(settings.suffix);
  // The generator name counts only when ABILITANUMERATORE is exactly 1.
  const std::string generator = settings.generator_enabled == 1 ? Trim(settings.generator) : std::string();
  std::string number;
  if (digits <= 0) {
    number = "1" + suffix;
  } else if (!generator.empty()) {
    number = FromGenerator(generator, digits, suffix);
  } else {
    // The lock is taken before the last number is read, so a concurrent request numbering the same
    // line fails here instead of reading the same highest number. A line without a row is not
    // locked.
    if (found) lines_.Lock(line);
    number = Counted(line, digits, suffix, settings.by_latest_date == 1);
  }
  number = db::CutText(number, kMaxNumberLength);
  // The number is empty when NextCountedNumber found no counter in the previous number.
  if (number.empty()) throw OperationError(fmt::sprintf(kNoNumber, line));
  return number;
}

std::string DocumentNumbering::FromGenerator(const std::string& generator, int digits, const std::string& suffix) {
  // The name comes from a table: only a generator the catalogue knows reaches the statement.
  std::string name = db::CheckedGeneratorName(generator, transaction_.Owner(), &transaction_);
  // The checked name is spliced into the SQL text because a generator cannot be a bound parameter.
  // GEN_ID(name,1) advances the generator by one and returns the new value; in Firebird, a
  // rollback does not undo that step.
  db::Statement next(transaction_, "SELECT GEN_ID(" + name + ",1) FROM RDB$DATABASE");
  return ZeroPadded(db::NextGeneratorValue(next), digits) + suffix;
}

std::string DocumentNumbering::Counted(const std::string& line, int digits, const std::string& suffix,
                                       bool by_latest_date) {
  db::Statement last(transaction_);
  if (by_latest_date) {
    // Finds the line's latest document date. When no row is fetched, `day` stays zero, and a zero
    // day restricts the search to documents without a date.
    db::Statement latest(transaction_, "SELECT MAX(DATADOCUMENTO) AS MAX_DATA FROM " + table_ + " WHERE LINEA=:LINEA");
    latest.Bind("LINEA", line);
    DateTime day = latest.ExecuteAndFetchFirst() ? latest.Current().AsDateTime("MAX_DATA") : DateTime{};
    const std::string period = day.IsZero() ? "AND(DATADOCUMENTO IS NULL)" : "AND(DATADOCUMENTO=:GIORNO)";
    // Highest number first. The order is on the stored text, so it matches numeric order only for
    // numbers padded to the same width.
    last.SetSql("SELECT NDOCUMENTO FROM " + table_ + " WHERE (LINEA=:LINEA) " + period +
                " AND(NDOCUMENTO IS NOT NULL) ORDER BY NDOCUMENTO DESC");
    if (!day.IsZero()) last.BindDate("GIORNO", day);
  } else {
    int year, month, day, hour, minute, second, ms;
    // Only the year is used: the range runs from 1 January to 31 December of today_'s year, so the
    // counter restarts each year.
    today_.ToParts(year, month, day, hour, minute, second, ms);
    last.SetSql("SELECT NDOCUMENTO FROM " + table_ +
                " WHERE (LINEA=:LINEA) AND(DATADOCUMENTO>=:DAL) AND (DATADOCUMENTO<=:AL)"
                " AND(NDOCUMENTO IS NOT NULL) ORDER BY NDOCUMENTO DESC");
    last.BindDate("DAL", DateTime::FromParts(year, 1, 1)).BindDate("AL", DateTime::FromParts(year, 12, 31));
  }
  last.Bind("LINEA", line);
  // With no numbered document in the period, the count starts at 1, for example "0001" plus the
  // suffix at four digits.
  if (!last.FindFirst()) return ZeroPadded(1, digits) + suffix;
  // Trimmed before parsing, so stored padding spaces do not hide the leading counter.
  return NextCountedNumber(Trim(last.Current().AsString("NDOCUMENTO")), digits, suffix);
}

}  // namespace varnek::archive
