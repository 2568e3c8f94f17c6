// "/QimPresenze/InputOperatore" in process: shifts as chains of the scan log.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <tuple>

#include <nlohmann/json.hpp>

#include "support/CompanyServer.h"

namespace varnek::devices {
namespace {

using test::CompanyServer;
using Rows = std::vector<std::vector<std::string>>;

// One company server serves the whole suite, and the archive keeps its readings from one test to
// the next. Each test therefore uses its own badges: USR07, USR08, USR09 and the KO users.
class AttendanceRoutesTest : public testing::Test {
 protected:
  // The third argument is the user's situation: terminals 1 and 2 both fall in situation 1 (empty
  // and "0" both read as 1), and terminal 3 is in situation 5.
  static void SetUpTestSuite() {
    company_ = std::make_unique<CompanyServer>();
    company_->AddUser(1, "terminale", "");    // situation 1
    company_->AddUser(2, "terminale2", "0");  // 0 reads as 1
    company_->AddUser(3, "terminale5", "5");
    company_->AddUser(7, "USR07", "", false);  // operators: their user names are the badges
    company_->AddUser(8, "USR08", "", false);
    company_->AddUser(9, "USR09", "", false);
    // Operators whose readings the archive refuses at one step of the shift.
    company_->AddUser(11, "KOINIZIO", "", false);
    company_->AddUser(12, "KOFINE", "", false);
    company_->AddUser(13, "KOAGGIORNA", "", false);
    // Each constraint refuses one write: NO_INIZIO refuses any reading of KOINIZIO, NO_FINE only
    // KOFINE's closing reading, and NO_AGGIORNA only KOAGGIORNA's opening once it is linked to a
    // closing. So KOFINE and KOAGGIORNA open a shift and fail on their second scan.
    company_->ExecArchive(
        "ALTER TABLE VARNEKLOG ADD CONSTRAINT NO_INIZIO CHECK (DATOINPUT IS DISTINCT FROM 'KOINIZIO')");
    company_->ExecArchive(
        "ALTER TABLE VARNEKLOG ADD CONSTRAINT NO_FINE CHECK "
        "(NOT (DATOINPUT = 'KOFINE' AND TIPO_CATENA = 'CHIUSURA'))");
    company_->ExecArchive(
        "ALTER TABLE VARNEKLOG ADD CONSTRAINT NO_AGGIORNA CHECK "
        "(NOT (DATOINPUT = 'KOAGGIORNA' AND TIPO_CATENA = 'APERTURA' AND ID_CATENA_COLL IS NOT NULL))");
    // PRESENZE belongs to situation 1 and ALTRO to situation 5, so each code is accepted only from
    // terminals of its own situation.
    company_->AddControl(1, "PRESENZE", "PRESENZE", "");
    company_->AddControl(5, "ALTRO", "PRESENZE", "");
    company_->Server().Start();
  }
  static void TearDownTestSuite() { company_.reset(); }

  // Posts one badge reading for a terminal user; nullopt leaves out the ControlloCodice key. Every
  // reply is expected to be HTTP 200, refusals included: they report Status "0" in the body.
  static nlohmann::json Scan(int terminal, const std::string& badge,
                             const std::optional<std::string>& config = "PRESENZE") {
    nlohmann::json body = {{"UtenteId", terminal}, {"Ditta", CompanyServer::kCompany}, {"Barcode", badge}};
    if (config) body["ControlloCodice"] = *config;
    test::HttpReply reply = company_->Server().Post("/QimPresenze/InputOperatore", body.dump());
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.Json();
  }

  // The operator's shift readings, oldest first.
  static Rows ShiftReadings(const std::string& badge) {
    // Tests index these columns: 0 chain id, 1 chain kind, 2 linked chain (empty while open), 3
    // terminal user, 6 situation, 8 message.
    return company_->Rows(
        "SELECT ID_CATENA, TIPO_CATENA, ID_CATENA_COLL, USER_AUTENTICAZ, STATUS, CLASS_IN_CATENA, CODICESITUAZIONE, "
        "CONTROLLOCODICE, MESSAGGIO FROM VARNEKLOG WHERE DATOINPUT = :BADGE ORDER BY ID",
        {{"BADGE", badge}});
  }

  // "hh:mm" of an answered date-time.
  static std::string ClockTime(const nlohmann::json& iso_date_time) {
    // Takes the hours and minutes of "YYYY-MM-DDThh:mm:ss…": "2025-03-04T05:06:07" gives "05:06".
    return iso_date_time.get<std::string>().substr(11, 5);
  }

  static inline std::unique_ptr<CompanyServer> company_;
};

TEST_F(AttendanceRoutesTest, FirstScanOpensTheShiftTheSecondClosesItTheThirdOpensANewOne) {
  const nlohmann::json start = Scan(1, "USR07");
  EXPECT_EQ(start["Status"], "1");
  ASSERT_TRUE(start["Data"]["Inizio"].is_string()) << start;
  EXPECT_EQ(start["Messaggio"], "USR07 inizio " + ClockTime(start["Data"]["Inizio"]));
  EXPECT_EQ(start["Data"],
            nlohmann::json({{"NomeOperatore", "USR07"}, {"Inizio", start["Data"]["Inizio"]}, {"Fine", nullptr}}));

  const nlohmann::json finish = Scan(1, "USR07");
  EXPECT_EQ(finish["Status"], "1");
  ASSERT_TRUE(finish["Data"]["Fine"].is_string()) << finish;
  EXPECT_EQ(finish["Messaggio"], "USR07 fine " + ClockTime(finish["Data"]["Fine"]));
  EXPECT_EQ(finish["Data"]["Inizio"], start["Data"]["Inizio"]);  // the opening reading, as stored
  // ISO date-times of one form compare as text in time order, so the end is not before the start.
  EXPECT_GE(finish["Data"]["Fine"].get<std::string>(), start["Data"]["Inizio"].get<std::string>());

  const nlohmann::json fresh_one = Scan(1, "USR07");
  EXPECT_EQ(fresh_one["Messaggio"], "USR07 inizio " + ClockTime(fresh_one["Data"]["Inizio"]));
  EXPECT_TRUE(fresh_one["Data"]["Fine"].is_null());

  // Opening and closing chains name each other; every reading is a confirmed DATO1 of the terminal's user
  // under the button's situation and code.
  const Rows readings = ShiftReadings("USR07");
  // Three readings: the opening, its closing, and the newly opened shift.
  ASSERT_EQ(readings.size(), 3u);
  const std::string opening = readings[0][0], closing = readings[1][0];
  EXPECT_NE(opening, closing);
  EXPECT_NE(readings[2][0], opening);
  EXPECT_NE(readings[2][0], closing);
  // The opening and the closing point at each other through ID_CATENA_COLL, while the third
  // opening is still unlinked.
  const Rows expected = {
      {opening, "APERTURA", closing, "1", "CONFERMATO", "DATO1", "1", "PRESENZE",
       start["Messaggio"].get<std::string>()},
      {closing, "CHIUSURA", opening, "1", "CONFERMATO", "DATO1", "1", "PRESENZE",
       finish["Messaggio"].get<std::string>()},
      {readings[2][0], "APERTURA", "", "1", "CONFERMATO", "DATO1", "1", "PRESENZE",
       fresh_one["Messaggio"].get<std::string>()},
  };
  EXPECT_EQ(readings, expected);
}

// The archive is given an opening dated yesterday with no closing, as another program might leave
// it, through the generators the server itself uses.
TEST_F(AttendanceRoutesTest, AShiftLeftOpenOnAnEarlierDayStaysOpenAndEachTerminalUserHasItsOwnShifts) {
  company_->ExecArchive(
      "INSERT INTO VARNEKLOG (ID, DATAORA, USER_AUTENTICAZ, DATOINPUT, STATUS, MESSAGGIO, CLASS_IN_CATENA, ID_CATENA, "
      "TIPO_CATENA, CODICESITUAZIONE, CONTROLLOCODICE) VALUES (GEN_ID(VARNEKLOG_ID, 1), "
      "DATEADD(-1 DAY TO CURRENT_TIMESTAMP), 1, 'USR08', 'CONFERMATO', 'USR08 inizio ieri', 'DATO1', "
      "GEN_ID(VARNEKLOG_IDCATENA, 1), 'APERTURA', 1, 'PRESENZE')");
  struct Step {
    int terminal;
    const char* message;  // start of the answer's message
  };
  // Terminal 2 opens its own shift even though terminal 1 already has one open for the same badge,
  // and each closing ends only its own terminal's shift.
  const Step steps[] = {
      {1, "USR08 inizio "},  // yesterday's shift is not closed
      {2, "USR08 inizio "},  // another terminal user: a shift of its own
      {1, "USR08 fine "},
      {2, "USR08 fine "},
  };
  for (const Step& step : steps) {
    const nlohmann::json answer = Scan(step.terminal, "USR08");
    EXPECT_EQ(answer["Status"], "1") << answer;
    // rfind from position 0 returning 0 tests that the message starts with the prefix.
    EXPECT_EQ(answer["Messaggio"].get<std::string>().rfind(step.message, 0), 0u) << answer;
  }
  const Rows readings = ShiftReadings("USR08");
  // Yesterday's reading plus the four written here.
  ASSERT_EQ(readings.size(), 5u);
  EXPECT_EQ(readings[0][8], "USR08 inizio ieri");
  EXPECT_EQ(readings[0][2], "");  // still open
  // terminal 1: rows 1 and 3; terminal 2 (situation "0", read as 1): rows 2 and 4
  for (auto [open_chain, closed, terminal] : {std::tuple{1, 3, "1"}, std::tuple{2, 4, "2"}}) {
    EXPECT_EQ(readings[open_chain][2], readings[closed][0]);
    EXPECT_EQ(readings[closed][2], readings[open_chain][0]);
    EXPECT_EQ(readings[open_chain][3], terminal);
    EXPECT_EQ(readings[closed][3], terminal);
    EXPECT_EQ(readings[open_chain][6], "1");
  }
}

TEST_F(AttendanceRoutesTest, RefusedScansWriteNothingAndSayWhy) {
  struct Case {
    int terminal;
    std::optional<std::string> config;  // empty: the key is left out
    std::string badge;
    std::string message;
  };
  // Refusals cover an unknown badge, a badge matched without its case, an empty badge, a
  // 30-character badge, an empty or missing code, a code from another situation, an unknown
  // terminal, and user 9, an operator with no Archivio parameter.
  const Case cases[] = {
      {1, "PRESENZE", "NESSUNO", "\"NESSUNO\" non riconosciuto"},
      {1, "PRESENZE", "usr09", "\"usr09\" non riconosciuto"},  // the user name matches case included
      {1, "PRESENZE", "", "\"\" non riconosciuto"},
      {1, "PRESENZE", std::string(30, 'U'), "\"" + std::string(30, 'U') + "\" non riconosciuto"},
      {1, "", "USR09", "\"ControlloCodice\" mancante o non valorizzato"},
      {1, std::nullopt, "USR09", "\"ControlloCodice\" mancante o non valorizzato"},
      {1, "ALTRO", "USR09", "VARNEKCONTROL CONTROLLOCODICE ALTRO, CODICESITUAZIONE 1 non trovato in archivio"},
      {3, "PRESENZE", "USR09", "VARNEKCONTROL CONTROLLOCODICE PRESENZE, CODICESITUAZIONE 5 non trovato in archivio"},
      {99, "PRESENZE", "USR09",
       "Utente 99 non trovato nello USER.FDB (\"" + company_->Server().UserDatabaseName() + "\")"},
      {9, "PRESENZE", "USR09", "Parametro \"Archivio\" non trovato o non valorizzato nel PardoIni dell'utente"},
  };
  // The row count before and after shows that no refusal wrote a reading.
  const std::string before = company_->Rows("SELECT COUNT(*) FROM VARNEKLOG")[0][0];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // A refused answer carries Status "0", the reason, and Data with an empty operator name and no
    // times.
    EXPECT_EQ(Scan(c.terminal, c.badge, c.config),
              nlohmann::json({{"Status", "0"},
                              {"Messaggio", c.message},
                              {"Data", {{"NomeOperatore", ""}, {"Inizio", nullptr}, {"Fine", nullptr}}}}));
  }
  EXPECT_EQ(company_->Rows("SELECT COUNT(*) FROM VARNEKLOG")[0][0], before);
  // Terminal 3 in situation 5 is accepted with ALTRO, so the two control refusals above came from
  // pairing a code with the wrong situation.
  EXPECT_EQ(Scan(3, "USR09", "ALTRO")["Messaggio"].get<std::string>().rfind("USR09 inizio ", 0), 0u);
}

TEST_F(AttendanceRoutesTest, AReadingTheArchiveRefusesFailsTheWholeScan) {
  struct Case {
    const char* badge;
    int scans;               // the last one fails
    std::string message;     // start of the failure's message
    const char* constraint;  // the constraint named by the database
  };
  const Case cases[] = {
      {"KOINIZIO", 1, "Fallito inserimento inizio turno\r\n", "NO_INIZIO"},
      {"KOFINE", 2, "Fallito inserimento fine turno\r\n", "NO_FINE"},
      {"KOAGGIORNA", 2, "Fallito aggiornamento inizio turno\r\n", "NO_AGGIORNA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.badge);
    // The earlier scans succeed; for KOFINE and KOAGGIORNA the first one opens the shift.
    for (int scan = 1; scan < c.scans; ++scan) EXPECT_EQ(Scan(1, c.badge)["Status"], "1");
    const nlohmann::json answer = Scan(1, c.badge);
    EXPECT_EQ(answer["Status"], "0");
    const std::string message = answer["Messaggio"];
    // The message begins with the step that failed and a CRLF, and somewhere names the constraint
    // the database reported.
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
    EXPECT_NE(message.find(c.constraint), std::string::npos) << message;
    // What was set before the failure stays in the answer.
    EXPECT_EQ(answer["Data"], nlohmann::json({{"NomeOperatore", c.badge}, {"Inizio", nullptr}, {"Fine", nullptr}}));
    // Nothing of the failed scan remains: the shift opened by an earlier scan is still open.
    const Rows readings = ShiftReadings(c.badge);
    // KOINIZIO keeps no reading, and the others keep only the opening written by their first scan.
    ASSERT_EQ(readings.size(), static_cast<size_t>(c.scans - 1));
    // The opening's link is still empty, so linking it to a closing did not survive the failure
    // either.
    for (const auto& reading : readings) EXPECT_EQ(reading[2], "");
  }
}

}  // namespace
}  // namespace varnek::devices
