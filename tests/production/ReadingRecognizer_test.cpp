/*
 * Tests the barcode helpers, the company QR code format, and ReadingRecognizer. ReadingRecognizer
 * checks a scanned text against the user database and the archive, according to a rule and the
 * text's position in a chain. The fixture has two users, two orders with one row each, two
 * workings, one machine, and TABX parameters PZ/6. A recognizer is built per rule, with the second
 * and third table and field set as a control row would set them. Verify either accepts a reading,
 * setting its message, the lookup flag and the outcome code, or throws an error whose text names
 * the reading and its position. WriteDefaultSecondReading checks the text as DATO2 and writes it
 * to the scan log as an entering reading.
 */
#include "production/chains/ReadingRecognizer.h"

#include <fmt/printf.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Exceptions.h"
#include "db/Database.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "support/TestEnvironment.h"

namespace varnek::production {
namespace {

using enum request::DataRule;
using enum archive::ChainPosition;

// ---------------------------------------------------------------------------------------------------------------
// barcode forms and the QR code format
// ---------------------------------------------------------------------------------------------------------------

TEST(BarcodeForms, MachineBarcodes) {
  // Codes below 1000 are padded to three digits after MACC; longer codes are written in full.
  EXPECT_EQ(MachineBarcode(7), "MACC007");
  EXPECT_EQ(MachineBarcode(0), "MACC000");
  EXPECT_EQ(MachineBarcode(1234), "MACC1234");

  struct Case {
    const char* barcode;
    bool readable;
    int code;
  };
  const Case cases[] = {
      {"MACC007", true, 7}, {"MACC1234", true, 1234}, {"XXXX12", true, 12},  // the first four characters are not tested
      {"èèèè5", true, 5},                                                    // characters, not bytes
      {"MACC", false, 0},   {"MAC", false, 0},        {"MACC12A", false, 0},
      {"MACC-1", false, 0}, {"MACC 12", false, 0},    {"MACC99999999999", false, 0},  // beyond 32 bits
  };
  for (const Case& c : cases) {
    // Preset to -1 so that a parse that leaves code unchanged shows up.
    int code = -1;
    EXPECT_EQ(ParseMachineBarcode(c.barcode, code), c.readable) << c.barcode;
    if (c.readable) {
      EXPECT_EQ(code, c.code) << c.barcode;
    }
  }
}

TEST(BarcodeForms, OrderRowBarcodesSplitAtTheLastUnderscore) {
  // The series and the row number are joined with an underscore, even when the series already
  // contains one.
  EXPECT_EQ(OrderRowBarcode("A_B", 3), "A_B_3");
  EXPECT_EQ(OrderRowBarcode("OC00012", 10), "OC00012_10");

  struct Case {
    const char* barcode;
    bool readable;
    const char* series;
    int row_number;
  };
  // The split is at the last underscore. "_5" gives an empty series. The tail must be a non-empty
  // run of digits, with no sign and no trailing underscore.
  const Case cases[] = {
      {"A_B_3", true, "A_B", 3}, {"OC00012_10", true, "OC00012", 10},
      {"_5", true, "", 5},       {"ABC", false, "", 0},
      {"A_", false, "", 0},      {"A_x", false, "", 0},
      {"A_3_", false, "", 0},    {"A_+3", false, "", 0},
  };
  for (const Case& c : cases) {
    // Preset so an accepted parse must overwrite both outputs.
    std::string series = "?";
    int row_number = -1;
    EXPECT_EQ(ParseOrderRowBarcode(c.barcode, series, row_number), c.readable) << c.barcode;
    if (c.readable) {
      EXPECT_EQ(series, c.series) << c.barcode;
      EXPECT_EQ(row_number, c.row_number) << c.barcode;
    }
  }
}

TEST(CompanyQrFormat, PrefixAndDigitCount) {
  struct Case {
    const char* prefix;
    int digits;
    const char* text;
    bool qr;
  };
  // The text must start with the prefix, matched with case. With a positive digit count, exactly
  // that many digit characters must follow. With zero or a negative count the prefix alone is
  // enough, and an empty prefix with no count accepts every text.
  const Case cases[] = {
      {"PZ", 6, "PZ000123", true},
      {"PZ", 6, "PZ00012", false},    // too short
      {"PZ", 6, "PZ0001234", false},  // too long
      {"PZ", 6, "PZ00012X", false},   // not a digit
      {"PZ", 6, "pz000123", false},   // letter case
      {"PZ", 6, "000123", false},
      {"", 0, "anything", true},  // no parameters: every text
      {"", 0, "", true},
      {"", 6, "123456", true},
      {"", 6, "12345a", false},
      {"PZ", 0, "PZ-anything", true},  // a prefix alone
      {"PZ", 0, "XPZ", false},
      {"PZ", -2, "PZ", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesCompanyQrFormat(c.text, c.prefix, c.digits), c.qr)
        << c.prefix << "/" << c.digits << ": " << c.text;
}

// ---------------------------------------------------------------------------------------------------------------
// Recognition against the user database and the archive
// ---------------------------------------------------------------------------------------------------------------

class ReadingRecognizerTest : public testing::Test {
 protected:
  // The second user name contains a quote. Order 10 (PRODUZIONE, row 4) and order 11 (series A_B,
  // RIPARAZIONE, row 3) feed the series, request type and row checks. Working L'2 has a quote in
  // its code, and machine 12 is PRESSA.
  void SetUp() override {
    user_file_ = dir_.File("utenti.fdb");
    archive_file_ = dir_.File("archivio.fdb");
    test::CreateFixtureDatabase(test::Schema::kUser, user_file_);
    test::CreateFixtureDatabase(test::Schema::kArchive, archive_file_);
    Exec(user_file_, "INSERT INTO UTENTI (CODICE, NOMEUTENTE) VALUES (1, 'mario')");
    Exec(user_file_, "INSERT INTO UTENTI (CODICE, NOMEUTENTE) VALUES (2, 'dell''Orto')");
    for (const char* sql : {
             "INSERT INTO ORDC (ID, SERDOC, TIPORICHIESTA) VALUES (10, 'OC00010', 'PRODUZIONE')",
             "INSERT INTO ORDC (ID, SERDOC, TIPORICHIESTA) VALUES (11, 'A_B', 'RIPARAZIONE')",
             "INSERT INTO RIGHEORDC (CODICEDOCUMENTO, NRIGA) VALUES (11, 3)",
             "INSERT INTO RIGHEORDC (CODICEDOCUMENTO, NRIGA) VALUES (10, 4)",
             "INSERT INTO LAVORAZ (CODICE, DESCRIZIONE) VALUES ('L1', 'TAGLIO')",
             "INSERT INTO LAVORAZ (CODICE, DESCRIZIONE) VALUES ('L''2', 'PIEGA')",
             "INSERT INTO RET_MACCHINARI (CODICE, DESCRIZIONE) VALUES (12, 'PRESSA')",
         })
      Exec(archive_file_, sql);
    // Written through the file before the connections open, so the first reads see PZ and 6.
    SetQr("PZ", "6");
    user_db_.Connect(user_file_);
    archive_.Connect(archive_file_);
  }

  void Exec(const std::string& file, const std::string& sql, const test::SqlParameters& parameters = {}) {
    test::ExecSql(file, sql, parameters);
  }

  void SetQr(const char* prefix, const char* digits) {
    // Clears every TABX row, so after each call only the two QR parameters exist.
    Exec(archive_file_, "DELETE FROM TABX");
    Exec(archive_file_, "INSERT INTO TABX (CODICE, NOME, TESTO) VALUES (1, 'QimGenQr_Prefisso', :TESTO)",
         {{"TESTO", prefix}});
    Exec(archive_file_, "INSERT INTO TABX (CODICE, NOME, TESTO) VALUES (2, 'QimGenQr_Formattazione', :TESTO)",
         {{"TESTO", digits}});
  }

  // The table and field names are in mixed case, which the checks below show are matched without
  // regard to case.
  std::unique_ptr<ReadingRecognizer> Recognizer(request::DataRule rule) {
    RecognitionControl config;
    config.rule = rule;
    config.data_table2 = "lavoraz";  // as a control row may write them
    config.data_field2 = "codice";
    config.data_table3 = "RET_MACCHINARI";
    config.data_field3 = "DESCRIZIONE";
    // The recognizer reads users through user_db_ and the archive through transaction_.
    return std::make_unique<ReadingRecognizer>(user_db_, transaction_, config);
  }

  test::TempDir dir_;
  std::string user_file_, archive_file_;
  db::Database user_db_{test::TestConnector()}, archive_{test::TestConnector()};
  db::Transaction transaction_{archive_, db::TransactionKind::kSnapshot};
};

// Older databases keep texts in columns without a character set, as the management system's cp1252 bytes: a
// scanned text with an accent matches them.
TEST_F(ReadingRecognizerTest, AccentedTextsMatchColumnsWithoutACharacterSet) {
  Exec(user_file_, "ALTER TABLE UTENTI DROP NOMEUTENTE");
  // Recreated without a character set, so the stored bytes are not converted on the way in.
  Exec(user_file_, "ALTER TABLE UTENTI ADD NOMEUTENTE VARCHAR(20) CHARACTER SET NONE");
  Exec(user_file_, "UPDATE UTENTI SET NOMEUTENTE = :NOME WHERE CODICE = 1", {{"NOME", "Niccolò"}});
  Exec(archive_file_, "ALTER TABLE LAVORAZ DROP DESCRIZIONE");
  Exec(archive_file_, "ALTER TABLE LAVORAZ ADD DESCRIZIONE VARCHAR(64) CHARACTER SET NONE");
  Exec(archive_file_, "UPDATE LAVORAZ SET DESCRIZIONE = :TESTO WHERE CODICE = 'L1'", {{"TESTO", "SALDATURA À"}});
  // stored as one byte per accented letter
  {
    // Measured on a separate connection and read scope: "SALDATURA À" has 11 characters, and 11
    // bytes means no letter took two.
    db::Database database{test::TestConnector()};
    database.Connect(archive_file_);
    db::ReadScope read(database);
    db::Statement query(read, "SELECT OCTET_LENGTH(DESCRIZIONE) N FROM LAVORAZ WHERE CODICE = 'L1'");
    ASSERT_TRUE(query.ExecuteAndFetchFirst());
    EXPECT_EQ(query.Current().AsInteger("N"), 11);
  }
  auto recognizer = Recognizer(kZuliPrint);
  // The accented name matches the bytes stored, and its unaccented form does not.
  EXPECT_TRUE(recognizer->UserExists("Niccolò"));
  EXPECT_FALSE(recognizer->UserExists("Niccolo"));
  EXPECT_TRUE(recognizer->WorkingExists("SALDATURA À"));
  EXPECT_FALSE(recognizer->WorkingExists("SALDATURA A"));
  EXPECT_FALSE(recognizer->WorkingExists("SALDATURA 😀"));  // no cp1252 form: matches nothing, fails nothing
}

TEST_F(ReadingRecognizerTest, ReadingsByPositionAndRule) {
  struct Case {
    request::DataRule rule;
    archive::ChainPosition position;
    std::string text;
    bool accepted;
    // Defaults: most accepted readings leave lookup false and outcome 1.
    bool lookup = false;
    int outcome = 1;
  };
  const std::string long_text(30, 'X');  // longer than SERDOC and NOMEUTENTE: no match, no error
  // kDefault accepts only the fixed values listed per position. Under kZuliPrint, DATO2 accepts a
  // company QR code or an order series and sets lookup. Under kGrenvale2, DATO3 must be the
  // barcode of an existing machine and sets outcome 3, and DATO4 must name an existing order row.
  // Under kChainOfThree, DATO2 and DATO3 are looked up in the configured tables and fields.
  const Case cases[] = {
      {kDefault, kReading1, "1", true},
      {kDefault, kReading1, "2", true},
      {kDefault, kReading1, "3", false},
      {kDefault, kReading1, "mario", false},
      {kDefault, kReading2, "100", true},
      {kDefault, kReading2, "200", true},
      {kDefault, kReading2, "300", false},
      {kDefault, kReading3, "A", true},
      {kDefault, kReading3, "B", true},
      {kDefault, kReading3, "a", false},
      {kDefault, kReading4, "anything", true},
      {kDefault, kNoPosition, "anything", true},

      {kZuliPrint, kReading1, "mario", true},
      {kZuliPrint, kReading1, "dell'Orto", true},  // the quote is a plain character
      {kZuliPrint, kReading1, "Mario", false},
      {kZuliPrint, kReading1, "x' OR '1'='1", false},
      {kZuliPrint, kReading1, long_text, false},
      {kZuliPrint, kReading2, "PZ000123", true, true},  // company QR code
      {kZuliPrint, kReading2, "OC00010", true, true},   // order series
      {kZuliPrint, kReading2, "PZ00012", false},
      {kZuliPrint, kReading2, long_text, false},
      {kZuliPrint, kReading3, "TAGLIO", true},
      {kZuliPrint, kReading3, "taglio", false},
      {kZuliPrint, kReading4, "anything", true},

      {kTolmar, kReading1, "mario", true},
      {kTolmar, kReading2, "PRODUZIONE", true},
      {kTolmar, kReading2, "OC00010", false},
      {kTolmar, kReading3, "anything", true},

      {kGrenvale, kReading2, "A_B", true},
      {kGrenvale, kReading2, "PZ000123", false},  // a QR code is not an order here
      {kGrenvale, kReading3, "PIEGA", true},
      {kGrenvale, kReading3, "FRESA", false},

      {kGrenvale2, kReading2, "OC00010", true},
      {kGrenvale2, kReading3, "MACC012", true, false, 3},
      {kGrenvale2, kReading3, "XXXX12", true, false, 3},
      {kGrenvale2, kReading3, "MACC013", false},  // no such machine
      {kGrenvale2, kReading3, "TAGLIO", false},   // not a machine barcode
      {kGrenvale2, kReading4, "A_B_3", true},
      {kGrenvale2, kReading4, "OC00010_4", true},
      {kGrenvale2, kReading4, "A_B_4", false},      // no such row
      {kGrenvale2, kReading4, "OC00099_4", false},  // no such order
      {kGrenvale2, kReading4, "A_B", false},        // not an order row barcode

      {kChainOfThree, kReading1, "mario", true},
      {kChainOfThree, kReading2, "L1", true},
      {kChainOfThree, kReading2, "L'2", true},
      {kChainOfThree, kReading2, "TAGLIO", false},
      {kChainOfThree, kReading3, "PRESSA", true},
      {kChainOfThree, kReading3, "L1", false},

      {kJobExport, kReading1, "nobody", false},
      {kJobExport, kReading2, "anything", true},
      {kJobExport, kReading3, "anything", true},
      {kPrintDeliveryNote, kReading2, "anything", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(
        fmt::format("rule {}, DATO{}, \"{}\"", static_cast<int>(c.rule), archive::PositionNumber(c.position), c.text));
    auto recognizer = Recognizer(c.rule);
    archive::Reading candidate;
    candidate.input = c.text;
    candidate.SetPosition(c.position);
    bool lookup = false;
    // Starts at 1, so an outcome of 3 must have been set by Verify.
    uint16_t outcome = 1;
    int position = archive::PositionNumber(c.position);
    if (c.accepted) {
      EXPECT_NO_THROW(recognizer->Verify(candidate, lookup, outcome));
    } else {
      // A rejection throws; its text is checked, so any other error fails the case.
      try {
        recognizer->Verify(candidate, lookup, outcome);
        ADD_FAILURE() << "accepted";
      } catch (const std::exception& error) {  // a database error would show here with its own text
        EXPECT_EQ(error.what(), fmt::sprintf("%s non riconosciuto come DATO%d", c.text, position));
      }
    }
    // The "riconosciuto" message is expected even for rejected readings, so Verify sets it before
    // it decides.
    EXPECT_EQ(candidate.message, fmt::sprintf("DATO%d %s riconosciuto", position, c.text));
    EXPECT_EQ(lookup, c.lookup);
    EXPECT_EQ(outcome, c.outcome);
  }
}

// IsCompanyQrCode reads TABX on every call, so SetQr between calls changes the same recognizer's
// answer.
TEST_F(ReadingRecognizerTest, CompanyQrParametersAreReadFromTabxEachTime) {
  auto recognizer = Recognizer(kZuliPrint);
  struct Case {
    const char* prefix;
    const char* digits;
    const char* text;
    bool qr;
  };
  // A digit count that is not an integer leaves the prefix as the only test, so "PZ00012X" passes.
  const Case cases[] = {
      {"PZ", "6", "PZ000123", true},   {"PZ", "6", "PZ00012X", false},
      {"PZ", "sei", "PZ00012X", true},  // not an integer: no digit count
      {"", "", "qualunque", true},     {"", "4", "1234", true},
      {"", "4", "12345", false},
  };
  for (const Case& c : cases) {
    SetQr(c.prefix, c.digits);
    EXPECT_EQ(recognizer->IsCompanyQrCode(c.text), c.qr) << c.prefix << "/" << c.digits << ": " << c.text;
  }

  // Without parameters every DATO2 under the ZuliPrint rule is a QR code and starts a search.
  Exec(archive_file_, "DELETE FROM TABX");
  // With no TABX rows every text matches the format, so each DATO2 sets lookup, including a text
  // with a quote.
  for (const char* text : {"qualunque", "OC00010", "x'y"}) {
    archive::Reading candidate;
    candidate.input = text;
    candidate.SetPosition(kReading2);
    bool lookup = false;
    uint16_t outcome = 1;
    recognizer->Verify(candidate, lookup, outcome);
    EXPECT_TRUE(lookup) << text;
  }
}

TEST_F(ReadingRecognizerTest, ConfiguredTablesAndFieldsAreCheckedBeforeUse) {
  struct Case {
    const char* table;
    const char* field;
    const char* message;
  };
  // Names are checked against the archive's tables and columns before any query is built. Names
  // carrying SQL text are not found and raise OperationError quoting the name.
  const Case cases[] = {
      {"NONESISTE", "CODICE", "Tabella \"NONESISTE\" non trovata nell'archivio"},
      {"LAVORAZ", "NONESISTE", "Campo \"NONESISTE\" non trovato nella tabella \"LAVORAZ\""},
      {"LAVORAZ WHERE 1=1 --", "CODICE", "Tabella \"LAVORAZ WHERE 1=1 --\" non trovata nell'archivio"},
      {"LAVORAZ", "CODICE='L1' OR CODICE", "Campo \"CODICE='L1' OR CODICE\" non trovato nella tabella \"LAVORAZ\""},
  };
  auto recognizer = Recognizer(kChainOfThree);
  for (const Case& c : cases) {
    try {
      recognizer->ValueInTable(c.table, c.field, "L1");
      ADD_FAILURE() << c.table << "." << c.field;
    } catch (const OperationError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
  // The names are matched without regard to case, but the value is compared exactly.
  EXPECT_TRUE(recognizer->ValueInTable("Lavoraz", "Descrizione", "PIEGA"));
  EXPECT_FALSE(recognizer->ValueInTable("Lavoraz", "Descrizione", "piega"));
}

TEST_F(ReadingRecognizerTest, DefaultSecondReadingIsTestedThenWrittenAsAnEnteringReading) {
  struct Case {
    request::DataRule rule;
    const char* text;
    bool accepted;
  };
  // Each rule's DATO2 test applies: kGrenvale2 and kJobExport accept any text.
  const Case cases[] = {
      {kDefault, "100", true},        {kDefault, "300", false},     {kZuliPrint, "PZ000123", true},
      {kZuliPrint, "OC00010", true},  {kZuliPrint, "PZ1", false},   {kTolmar, "RIPARAZIONE", true},
      {kTolmar, "A_B", false},        {kGrenvale, "A_B", true},     {kGrenvale, "RIPARAZIONE", false},
      {kChainOfThree, "L1", true},    {kChainOfThree, "L3", false}, {kGrenvale2, "anything", true},
      {kJobExport, "anything", true},
  };
  archive::ScanLog log(transaction_);
  // The three values become the reading's user_code, situation_code and button_code.
  ReadingOperator operator_name{7, 2, "PRODUZIONE"};
  std::vector<std::string> written;
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("rule {}, \"{}\"", static_cast<int>(c.rule), c.text));
    auto recognizer = Recognizer(c.rule);
    if (!c.accepted) {
      try {
        recognizer->WriteDefaultSecondReading(c.text, operator_name, log);
        ADD_FAILURE() << "accepted";
      } catch (const OperationError& error) {
        EXPECT_EQ(error.what(), fmt::sprintf("%s non riconosciuto come DATO%d", c.text, 2));
      }
      // A rejected text is not written; the log check at the end depends on that.
      continue;
    }
    // Taken before writing, so the stored timestamp must be no earlier.
    DateTime before = DateTime::Now();
    std::unique_ptr<archive::Reading> candidate = recognizer->WriteDefaultSecondReading(c.text, operator_name, log);
    written.push_back(c.text);
    ASSERT_NE(candidate, nullptr);
    EXPECT_GT(candidate->id, 0);
    EXPECT_GE(candidate->timestamp, before);
    EXPECT_EQ(candidate->user_code, 7);
    EXPECT_EQ(candidate->situation_code, 2);
    EXPECT_EQ(candidate->button_code, "PRODUZIONE");
    EXPECT_EQ(candidate->input, c.text);
    EXPECT_EQ(candidate->CurrentStatus(), archive::ReadingStatus::kEntering);
    EXPECT_EQ(candidate->CurrentPosition(), kReading2);
    // A new entering reading is not yet part of any chain.
    EXPECT_EQ(candidate->chain_id, 0);
    EXPECT_EQ(candidate->message, fmt::sprintf("DATO%d %s riconosciuto", 2, c.text));
  }

  // Only accepted readings were written, each once, as entering readings of the operator.
  archive::ReadingChain entering;
  // FindEntering collects the operator's entering readings, and their inputs must equal the
  // accepted texts in the order they were written.
  ASSERT_TRUE(log.FindEntering(7, entering));
  std::vector<std::string> read_rows;
  for (const auto& record : entering) read_rows.push_back(record->input.Str());
  EXPECT_EQ(read_rows, written);
  EXPECT_EQ(entering.Last().CurrentStatus(), archive::ReadingStatus::kEntering);
}

// Each UserExists call runs in a transaction of its own, so a change committed through the file
// between calls is seen by the next call.
TEST_F(ReadingRecognizerTest, EachUserTestRunsInATransactionOfItsOwn) {
  auto recognizer = Recognizer(kZuliPrint);
  EXPECT_TRUE(recognizer->UserExists("mario"));
  // A change committed meanwhile is seen: the earlier test's transaction has ended.
  Exec(user_file_, "UPDATE UTENTI SET NOMEUTENTE='marco' WHERE CODICE=1");
  EXPECT_TRUE(recognizer->UserExists("marco"));
  EXPECT_FALSE(recognizer->UserExists("mario"));
}

}  // namespace
}  // namespace varnek::production
