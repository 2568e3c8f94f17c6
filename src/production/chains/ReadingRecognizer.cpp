/*
 * Recognises scanned chain readings by their position and the control's rule. Free functions build
 * and parse machine and order-row barcodes and test the company QR format. ReadingRecognizer runs
 * the database lookups: archive lookups reuse one prepared statement per SQL text, all bound to
 * the caller's transaction, while the user lookup gets a fresh read scope on every call. The QR
 * parameters are read again for each test. Verify and WriteDefaultSecondReading report a refusal
 * by throwing OperationError through FailNotRecognized.
 */
#include "production/chains/ReadingRecognizer.h"

#include <fmt/printf.h>

#include <limits>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "db/Catalogue.h"
#include "db/Database.h"
#include "db/RecordQueries.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "settings/CompanySettings.h"

namespace varnek::production {

namespace {

// Takes the position and then the text, the reverse of kReadingNotRecognized; the sprintf calls
// below pass their arguments in these orders.
constexpr const char* kReadingRecognized = "DATO%d %s riconosciuto";
constexpr const char* kReadingNotRecognized = "%s non riconosciuto come DATO%d";

// A scanned text is bound in the column's own type and character set (a column without one gets the
// management system's cp1252 bytes, so accented texts match); a text the column cannot hold matches nothing
// (FindFirst) instead of failing.
constexpr const char* kText = ":TESTO";

// The test statements, one clause per line.
std::string Sql(std::string_view column, std::string_view table, std::string_view condition) {
  // The exact text is also the key of the statement cache, so equal SQL shares one prepared
  // statement.
  return fmt::format("SELECT\n{}\nFROM\n{}\nWHERE\n{}", column, table, condition);
}

// An order as recognition knows it: by its key.
struct OrderKey {
  // Only the key is read back, to feed the order-row lookup.
  int32_t id = 0;

  template <class V>
  void Columns(V& v) {
    v("ID", id, db::kKeyColumn);
  }
};

// Built once at static initialisation; the placeholder is bound under the name "TESTO", without
// the colon.
const std::string kSqlUser = Sql("COUNT(*)", "UTENTI", fmt::format("NOMEUTENTE={}", kText));
const std::string kSqlOrderRequestKind = Sql("COUNT(*)", "ORDC", fmt::format("TIPORICHIESTA={}", kText));
// Selects the columns OrderKey declares, so db::ReadColumns can fill an OrderKey from the current
// row.
const std::string kSqlOrderSeries =
    Sql(db::SelectList(db::ColumnNamesOf<OrderKey>()), "ORDC", fmt::format("SERDOC={}", kText));
const std::string kSqlWorking = Sql("COUNT(*)", "LAVORAZ", fmt::format("DESCRIZIONE={}", kText));
// The machine code is bound as an integer parsed from the barcode, not as the scanned text.
const std::string kSqlMachine = Sql("COUNT(*)", "RET_MACCHINARI", "CODICE=:CODICE");
const std::string kSqlOrderRow = Sql("COUNT(*)", "RIGHEORDC", "CODICEDOCUMENTO=:CODICEDOCUMENTO\nAND\nNRIGA=:NRIGA");

// Plain decimal digits within 32 bits.
bool ReadInteger(std::string_view text, int& value) {
  if (!IsDigits(text)) return false;
  int64_t result = 0;
  for (char c : text) {
    // Checked after every digit, so the int64_t never overflows: "2147483647" passes and
    // "2147483648" fails at its last digit. Leading zeros are allowed, so "007" reads as 7.
    result = result * 10 + (c - '0');
    if (result > std::numeric_limits<int>::max()) return false;
  }
  value = static_cast<int>(result);
  return true;
}

bool IsOneOf(const std::string& text, const char* a, const char* b) { return text == a || text == b; }

}  // namespace

// Throws an OperationError whose message is the scanned text and then the position, for example "X
// non riconosciuto come DATO3".
[[noreturn]] void FailNotRecognized(const std::string& text, int position) {
  throw OperationError(fmt::sprintf(kReadingNotRecognized, text, position));
}

// ---------------------------------------------------------------------------------------------------------------

std::string MachineBarcode(int code) { return fmt::sprintf("MACC%.3d", code); }

bool ParseMachineBarcode(std::string_view barcode, int& code) {
  // The first four characters (not bytes) are skipped unseen.
  size_t pos = 0;
  // A barcode shorter than four characters fails. The skipped characters are never compared, so
  // "XXXX12" parses to 12 just as "MACC012" does.
  for (int skipped = 0; skipped < 4; ++skipped) {
    if (pos >= barcode.size()) return false;
    pos += db::CutText(barcode.substr(pos), 1).size();
  }
  return ReadInteger(barcode.substr(pos), code);
}

// The inverse of ParseOrderRowBarcode. Series "A_B" with row 3 gives "A_B_3", which splits back at
// the last "_".
std::string OrderRowBarcode(std::string_view series, int row_number) {
  return fmt::sprintf("%s_%d", series, row_number);
}

bool ParseOrderRowBarcode(std::string_view barcode, std::string& series, int& row_number) {
  // The last "_" is used so that a series may contain its own underscores. An empty series, as in
  // "_5", is accepted.
  size_t separator = barcode.rfind('_');
  if (separator == std::string_view::npos) return false;
  if (!ReadInteger(barcode.substr(separator + 1), row_number)) return false;
  // The series is written only when the row number parses.
  series = std::string(barcode.substr(0, separator));
  return true;
}

// Prefix "Q" with 3 digits accepts "Q123" but not "Q12" or "Q1234". An empty prefix with 4 digits
// accepts exactly four digits.
bool MatchesCompanyQrFormat(std::string_view text, std::string_view prefix, int digits) {
  if (digits == 0 && prefix.empty()) return true;
  if (!prefix.empty() && !text.starts_with(prefix)) return false;
  // A negative digit count also skips the digit test, so an empty prefix with -1 digits accepts
  // every text.
  if (digits <= 0) return true;
  std::string_view number = text.substr(prefix.size());
  return number.size() == static_cast<size_t>(digits) && IsDigits(number);
}

std::unique_ptr<archive::Reading> NewEnteringReading(const ReadingOperator& reader, std::string_view text) {
  auto reading = std::make_unique<archive::Reading>();
  // The clock is read directly here. The position is left unset, and each caller sets it.
  reading->timestamp = DateTime::Now();
  reading->user_code = reader.user_id;
  reading->SetStatus(archive::ReadingStatus::kEntering);
  reading->situation_code = reader.situation_code;
  reading->button_code = reader.button_code;
  reading->input = text;
  return reading;
}

// ---------------------------------------------------------------------------------------------------------------

ReadingRecognizer::ReadingRecognizer(db::Database& user_database, db::Transaction& archive_transaction,
                                     RecognitionControl control)
    : user_database_(user_database),
      archive_(archive_transaction.Owner()),
      transaction_(archive_transaction),
      control_(std::move(control)) {}

// Defined here, where Statement and CompanySettings are complete types, because the unique_ptr
// members need them to be destroyed.
ReadingRecognizer::~ReadingRecognizer() = default;

db::Statement& ReadingRecognizer::ArchiveQuery(const std::string& sql) {
  // operator[] inserts an empty slot on first use. Map nodes never move, so the returned reference
  // stays valid while other entries are added.
  auto& slot = statements_[sql];
  if (!slot) slot = std::make_unique<db::Statement>(transaction_, sql);
  return *slot;
}

bool ReadingRecognizer::UserExists(const std::string& text) {
  // A transaction of its own for each test: it sees the user database as it is now.
  db::ReadScope transaction(user_database_);
  // The statement is prepared in the first read scope. On later calls it is moved to that call's
  // new scope instead of being prepared again.
  if (!user_query_)
    user_query_ = std::make_unique<db::Statement>(transaction, kSqlUser);
  else
    user_query_->SetTransaction(transaction);
  user_query_->Bind("TESTO", text);
  return db::CountOf(*user_query_) > 0;
}

bool ReadingRecognizer::OrderRequestKindExists(const std::string& text) {
  db::Statement& query = ArchiveQuery(kSqlOrderRequestKind);
  query.Bind("TESTO", text);
  return db::CountOf(query) > 0;
}

bool ReadingRecognizer::FindOrderBySeries(const std::string& text, int& order_id) {
  db::Statement& query = ArchiveQuery(kSqlOrderSeries);
  query.Bind("TESTO", text);
  // No row, or a text the column cannot hold, leaves order_id untouched. With several orders of
  // one series there is no ORDER BY, so the database decides which comes first.
  if (!query.FindFirst()) return false;
  OrderKey order;
  db::ReadColumns(query.Current(), order);
  order_id = order.id;
  return true;
}

bool ReadingRecognizer::OrderSeriesExists(const std::string& text) {
  int order_id = 0;
  return FindOrderBySeries(text, order_id);
}

bool ReadingRecognizer::WorkingExists(const std::string& text) {
  db::Statement& query = ArchiveQuery(kSqlWorking);
  query.Bind("TESTO", text);
  return db::CountOf(query) > 0;
}

bool ReadingRecognizer::MachineExists(const std::string& barcode) {
  int code = 0;
  // A barcode that does not parse is refused without a query.
  if (!ParseMachineBarcode(barcode, code)) return false;
  db::Statement& query = ArchiveQuery(kSqlMachine);
  query.Bind("CODICE", code);
  return db::CountOf(query) > 0;
}

bool ReadingRecognizer::OrderRowExists(const std::string& barcode) {
  std::string series;
  int row_number = 0, order_id = 0;
  // The row is looked up under the first order found for the series, and only when the barcode
  // parses.
  if (!ParseOrderRowBarcode(barcode, series, row_number) || !FindOrderBySeries(series, order_id)) return false;
  db::Statement& query = ArchiveQuery(kSqlOrderRow);
  query.Bind("CODICEDOCUMENTO", order_id).Bind("NRIGA", row_number);
  return db::CountOf(query) > 0;
}

bool ReadingRecognizer::ValueInTable(const std::string& table, const std::string& field, const std::string& text) {
  // Table and field names cannot be bound, so they go into the SQL text only as returned by
  // CheckedTableName and CheckedFieldName. If a check throws, the entry stays empty and the check
  // runs again on the next call.
  auto& sql = value_sql_[{table, field}];
  if (sql.empty()) {
    std::string checked_table = db::CheckedTableName(table, archive_, &transaction_);
    std::string checked_field = db::CheckedFieldName(table, field, archive_, &transaction_);
    sql = Sql("COUNT(*)", checked_table, fmt::format("{}={}", checked_field, kText));
  }
  // The built SQL then shares the statement cache with the fixed queries.
  db::Statement& query = ArchiveQuery(sql);
  query.Bind("TESTO", text);
  return db::CountOf(query) > 0;
}

void ReadingRecognizer::ReadQrSettings(std::string& prefix, int& digits) {
  // Created once over the archive database, not over the transaction.
  if (!company_settings_) company_settings_ = std::make_unique<settings::CompanySettings>(archive_);
  company_settings_->BeginUpdate();
  try {
    prefix = company_settings_->Text(kQrPrefixSetting, 0);
    // A digit count that is not a number, or is empty, falls back to the 0 passed as the default.
    digits = StrToIntDef(company_settings_->Text(kQrDigitsSetting, 0), 0);
  } catch (...) {
    try {
      company_settings_->EndUpdate();
    } catch (...) {
    }
    throw;
  }
  company_settings_->EndUpdate();
}

// The parameters are read on every call, so a changed prefix or digit count applies from the next
// scan.
bool ReadingRecognizer::IsCompanyQrCode(const std::string& text) {
  std::string prefix;
  int digits = 0;
  ReadQrSettings(prefix, digits);
  return MatchesCompanyQrFormat(text, prefix, digits);
}

// The order series is queried only when the QR format fails. With no prefix and no digit count
// every text passes, and the series is never queried.
bool ReadingRecognizer::IsCompanyQrOrOrderSeries(const std::string& text) {
  return IsCompanyQrCode(text) || OrderSeriesExists(text);
}

void ReadingRecognizer::Verify(archive::Reading& candidate, bool& lookup, uint16_t& outcome) {
  using enum request::DataRule;
  // Copied before the message is overwritten; this copy is the text the tests use.
  const std::string text = candidate.input.Str();
  const int position = archive::PositionNumber(candidate.CurrentPosition());
  const request::DataRule rule = control_.rule;
  // Set before any test runs, and left in place when a refusal throws.
  candidate.message = fmt::sprintf(kReadingRecognized, position, text);

  // Starts true, so any position or rule without a test (the default branches, DATO4 outside
  // Grenvale2, kNoPosition) accepts any text.
  bool accepted = true;
  switch (candidate.CurrentPosition()) {
    case archive::ChainPosition::kReading1:
      // DATO1 accepts only "1" or "2" under the default rule; every other rule looks the text up
      // in the user database.
      accepted = rule == kDefault ? IsOneOf(text, "1", "2") : UserExists(text);
      break;
    case archive::ChainPosition::kReading2:
      switch (rule) {
        case kDefault:
          accepted = IsOneOf(text, "100", "200");
          break;
        case kZuliPrint:
          accepted = IsCompanyQrOrOrderSeries(text);
          // Only ever set to true; on every other path the caller's value is kept. The same holds
          // for outcome below.
          if (accepted) lookup = true;
          break;
        case kTolmar:
          accepted = OrderRequestKindExists(text);
          break;
        case kGrenvale:
        case kGrenvale2:
          accepted = OrderSeriesExists(text);
          break;
        case kChainOfThree:
          accepted = ValueInTable(control_.data_table2, control_.data_field2, text);
          break;
        default:
          break;
      }
      break;
    case archive::ChainPosition::kReading3:
      switch (rule) {
        case kDefault:
          accepted = IsOneOf(text, "A", "B");
          break;
        case kZuliPrint:
        case kGrenvale:
          accepted = WorkingExists(text);
          break;
        case kGrenvale2:
          accepted = MachineExists(text);
          if (accepted) outcome = 3;
          break;
        case kChainOfThree:
          accepted = ValueInTable(control_.data_table3, control_.data_field3, text);
          break;
        default:
          break;
      }
      break;
    case archive::ChainPosition::kReading4:
      if (rule == kGrenvale2) accepted = OrderRowExists(text);
      break;
    case archive::ChainPosition::kNoPosition:
      break;
  }
  if (!accepted) FailNotRecognized(text, position);
}

// Repeats Verify's DATO2 tests but does not set a lookup flag. Rules not listed here, Grenvale2
// among them, reach the default branch and accept the text.
std::unique_ptr<archive::Reading> ReadingRecognizer::WriteDefaultSecondReading(const std::string& reading2,
                                                                               const ReadingOperator& reader,
                                                                               archive::ScanLog& log) {
  using enum request::DataRule;
  bool accepted = true;
  switch (control_.rule) {
    case kDefault:
      accepted = IsOneOf(reading2, "100", "200");
      break;
    case kZuliPrint:
      accepted = IsCompanyQrOrOrderSeries(reading2);
      break;
    case kTolmar:
      accepted = OrderRequestKindExists(reading2);
      break;
    case kGrenvale:
      accepted = OrderSeriesExists(reading2);
      break;
    case kChainOfThree:
      accepted = ValueInTable(control_.data_table2, control_.data_field2, reading2);
      break;
    default:
      break;
  }
  // Tested before anything is written, so a refused text leaves no record.
  if (!accepted) FailNotRecognized(reading2, 2);

  auto reading = NewEnteringReading(reader, reading2);
  // Set here because NewEnteringReading leaves the position unset.
  reading->SetPosition(archive::ChainPosition::kReading2);
  reading->message = fmt::sprintf(kReadingRecognized, 2, reading2);
  log.UpdateOrInsert(*reading);
  return reading;
}

}  // namespace varnek::production
