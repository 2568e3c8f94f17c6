#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "archive/ScanLog.h"
#include "request/DataRule.h"

namespace varnek::db {
class Database;
class Statement;
class Transaction;
}  // namespace varnek::db

namespace varnek::settings {
class CompanySettings;
}  // namespace varnek::settings

namespace varnek::production {

// ---------------------------------------------------------------------------------------------------------------
// barcode forms
// ---------------------------------------------------------------------------------------------------------------
// Integers in barcodes are plain decimal digits (no sign, blanks or hexadecimal forms) within 32 bits.

// "MACC" and the machine code with at least three digits: machine 7 is MACC007, machine 1234 MACC1234.
std::string MachineBarcode(int code);
// The characters from the fifth on as the machine code; the first four are not tested.
bool ParseMachineBarcode(std::string_view barcode, int& code);

// The job order's SERDOC, "_" and the row number.
std::string OrderRowBarcode(std::string_view series, int row_number);
// Split at the last "_": the series before it, the row number after it.
bool ParseOrderRowBarcode(std::string_view barcode, std::string& series, int& row_number);

// The company QR code: the prefix followed by exactly `cifre` digits. With no prefix and no digit count every
// text qualifies; with a digit count of 0 or less any text that starts with the prefix does.
bool MatchesCompanyQrFormat(std::string_view text, std::string_view prefix, int digits);

// Company parameters (TABX, no user) of the QR code format.
inline constexpr const char* kQrPrefixSetting = "QimGenQr_Prefisso";
inline constexpr const char* kQrDigitsSetting = "QimGenQr_Formattazione";

// ---------------------------------------------------------------------------------------------------------------
// Recognition of a reading by its position in the chain
// ---------------------------------------------------------------------------------------------------------------

// What recognition needs of the control (button) the operator scans under.
struct RecognitionControl {
  request::DataRule rule = request::DataRule::kDefault;
  // Under the chain-of-three rule: where DATO2 and DATO3 must be found (VARNEKCONTROL.QIMDATATABELLA2/QIMDATACAMPO2,
  // ...3).
  std::string data_table2, data_field2;
  std::string data_table3, data_field3;
};

// The operator and control stamped on every new reading.
struct ReadingOperator {
  int user_id = 0;
  int situation_code = 0;
  std::string button_code;
};

// A new entering reading of the operator: time now, status ENTRANTE, the scanned text.
std::unique_ptr<archive::Reading> NewEnteringReading(const ReadingOperator& reader, std::string_view text);

// A reading refused at its position: fails with "<text> non riconosciuto come DATO<n>".
[[noreturn]] void FailNotRecognized(const std::string& text, int position);

// Tests readings against the user database and the management-system tables of the archive. Archive tests run
// in the caller's transaction; the user test in a transaction of its own that is rolled back. Database errors
// are not caught. Values are bound and compared as texts, as literals would be: a text longer than its column,
// or holding a quote, simply does not match.
class ReadingRecognizer {
 public:
  ReadingRecognizer(db::Database& user_database, db::Transaction& archive_transaction, RecognitionControl control);
  ~ReadingRecognizer();
  ReadingRecognizer(const ReadingRecognizer&) = delete;
  ReadingRecognizer& operator=(const ReadingRecognizer&) = delete;

  const RecognitionControl& control() const { return control_; }

  // UTENTI.NOMEUTENTE (user database).
  bool UserExists(const std::string& text);
  // ORDC.TIPORICHIESTA.
  bool OrderRequestKindExists(const std::string& text);
  // ORDC.SERDOC; the order id of the first row found.
  bool FindOrderBySeries(const std::string& text, int& order_id);
  bool OrderSeriesExists(const std::string& text);
  // LAVORAZ.DESCRIZIONE.
  bool WorkingExists(const std::string& text);
  // A machine barcode whose code is in RET_MACCHINARI.
  bool MachineExists(const std::string& barcode);
  // An order row barcode whose order (by series) has that row in RIGHEORDC.
  bool OrderRowExists(const std::string& barcode);
  // The text in a table and field named by the control; both are checked against the catalogue first.
  bool ValueInTable(const std::string& table, const std::string& field, const std::string& text);
  // The company QR code format, with the parameters read now from TABX.
  bool IsCompanyQrCode(const std::string& text);
  void ReadQrSettings(std::string& prefix, int& digits);
  // A company QR code, else an order series.
  bool IsCompanyQrOrOrderSeries(const std::string& text);

  // Recognises a reading at its position in the chain under the control's rule: the record's message becomes
  // "DATO<n> <text> riconosciuto"; a refused reading fails with "<text> non riconosciuto come DATO<n>".
  // Under the ZuliPrint rule an accepted DATO2 sets `lookup`; under Grenvale2 an accepted DATO3 sets `outcome` to 3.
  void Verify(archive::Reading& candidate, bool& lookup, uint16_t& outcome);

  // Tests the user's default DATO2 under the control's rule and, when accepted, writes it at once as a new
  // entering reading at position DATO2; the written record is returned. Refused: fails as Verify does.
  std::unique_ptr<archive::Reading> WriteDefaultSecondReading(const std::string& reading2,
                                                              const ReadingOperator& reader, archive::ScanLog& log);

 private:
  db::Statement& ArchiveQuery(const std::string& sql);

  db::Database& user_database_;
  db::Database& archive_;
  db::Transaction& transaction_;
  RecognitionControl control_;
  std::unique_ptr<db::Statement> user_query_;
  std::map<std::string, std::unique_ptr<db::Statement>> statements_;      // by SQL text, prepared on first use
  std::map<std::pair<std::string, std::string>, std::string> value_sql_;  // checked SQL by (table, field)
  std::unique_ptr<settings::CompanySettings> company_settings_;
};

}  // namespace varnek::production
