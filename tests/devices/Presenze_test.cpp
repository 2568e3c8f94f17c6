// "/QimPresenze/InputOperatore" through the real server: shifts as chains of the scan log.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <tuple>

#include "devices/CompanyServer.h"

namespace varnek {
namespace {

using test::CompanyServer;
using Rows = std::vector<std::vector<std::string>>;

// One CompanyServer is shared by every test of the suite, so rows written to VARNEKLOG by one test
// stay for the next. Each test therefore scans its own badges (USR07, USR08, USR09, the KO ones)
// to keep its readings apart.
class PresenzeRoutes : public testing::Test {
 protected:
  // Users 1–3 are terminals with the "Archivio" parameter, and their INFO2 gives the situation
  // code. Users from 7 on are added without it, so they serve only as badges. User 9 used as a
  // terminal shows the missing-archive refusal.
  static void SetUpTestSuite() {
    company = new CompanyServer();
    company->AddUser(1, "terminale", "");    // situation 1
    company->AddUser(2, "terminale2", "0");  // 0 reads as 1
    company->AddUser(3, "terminale5", "5");
    company->AddUser(7, "USR07", "", false);  // operators: their user names are the badges
    company->AddUser(8, "USR08", "", false);
    company->AddUser(9, "USR09", "", false);
    // Operators whose readings the archive refuses at one step of the shift.
    company->AddUser(11, "KOINIZIO", "", false);
    company->AddUser(12, "KOFINE", "", false);
    company->AddUser(13, "KOAGGIORNA", "", false);
    // NO_INIZIO refuses every row whose DATOINPUT is KOINIZIO, so the very first scan of that
    // badge, the opening, fails.
    company->ExecArchive(
        "ALTER TABLE VARNEKLOG ADD CONSTRAINT NO_INIZIO CHECK (DATOINPUT IS DISTINCT FROM 'KOINIZIO')");
    // NO_FINE refuses only the closing row of KOFINE, so its first scan opens a shift and its
    // second scan fails.
    company->ExecArchive(
        "ALTER TABLE VARNEKLOG ADD CONSTRAINT NO_FINE CHECK "
        "(NOT (DATOINPUT = 'KOFINE' AND TIPO_CATENA = 'CHIUSURA'))");
    // NO_AGGIORNA lets the opening of KOAGGIORNA in while its link is still NULL. It refuses the
    // row once ID_CATENA_COLL is set, that is, when the second scan links the opening to its
    // closing.
    company->ExecArchive(
        "ALTER TABLE VARNEKLOG ADD CONSTRAINT NO_AGGIORNA CHECK "
        "(NOT (DATOINPUT = 'KOAGGIORNA' AND TIPO_CATENA = 'APERTURA' AND ID_CATENA_COLL IS NOT NULL))");
    // Situation 1 gets only PRESENZE and situation 5 only ALTRO, both of function type PRESENZE.
    // The refused-scans test relies on ALTRO missing in situation 1 and PRESENZE missing in
    // situation 5.
    company->AddControl(1, "PRESENZE", "PRESENZE", "");
    company->AddControl(5, "ALTRO", "PRESENZE", "");
    company->Server().Start();
  }
  static void TearDownTestSuite() { delete company; }

  // Passing std::nullopt leaves ControlloCodice out of the body, while "" sends it empty; the two
  // are refused alike. Every answer, refused or not, is expected with HTTP 200, and refusals show
  // only in Status "0".
  static nlohmann::json Scan(int terminale, const std::string& badge,
                             const std::optional<std::string>& controllo = "PRESENZE") {
    nlohmann::json body = {{"UtenteId", terminale}, {"Ditta", CompanyServer::kDitta}, {"Barcode", badge}};
    if (controllo) body["ControlloCodice"] = *controllo;
    test::HttpReply reply = company->Server().Post("/QimPresenze/InputOperatore", body.dump());
    EXPECT_EQ(reply.Status, 200) << reply.Body;
    return reply.Json();
  }

  // The operator's shift readings, oldest first.
  static Rows Letture(const std::string& badge) {
    // The column positions used by the tests are 0 ID_CATENA, 2 ID_CATENA_COLL, 3 USER_AUTENTICAZ,
    // 6 CODICESITUAZIONE and 8 MESSAGGIO; a NULL link reads as "".
    return company->Rows(
        "SELECT ID_CATENA, TIPO_CATENA, ID_CATENA_COLL, USER_AUTENTICAZ, STATUS, CLASS_IN_CATENA, CODICESITUAZIONE, "
        "CONTROLLOCODICE, MESSAGGIO FROM VARNEKLOG WHERE DATOINPUT='" +
        badge + "' ORDER BY ID");
  }

  // "hh:nn" of an answered date-time.
  static std::string Ora(const nlohmann::json& isoDateTime) { return isoDateTime.get<std::string>().substr(11, 5); }

  // Created in SetUpTestSuite and deleted in TearDownTestSuite; it is null outside the suite's
  // run.
  static CompanyServer* company;
};
CompanyServer* PresenzeRoutes::company = nullptr;

// Three scans of one badge on one terminal: the first opens a shift, the second closes it, and the
// third opens a new shift because no shift is open any more.
TEST_F(PresenzeRoutes, FirstScanOpensTheShiftTheSecondClosesItTheThirdOpensANewOne) {
  const nlohmann::json inizio = Scan(1, "USR07");
  EXPECT_EQ(inizio["Status"], "1");
  ASSERT_TRUE(inizio["Data"]["Inizio"].is_string()) << inizio;
  // The time comes from characters 11–15 of the answered Inizio, so an Inizio whose time part is
  // "08:30" must give "USR07 inizio 08:30".
  EXPECT_EQ(inizio["Messaggio"], "USR07 inizio " + Ora(inizio["Data"]["Inizio"]));
  EXPECT_EQ(inizio["Data"],
            nlohmann::json({{"NomeOperatore", "USR07"}, {"Inizio", inizio["Data"]["Inizio"]}, {"Fine", nullptr}}));

  const nlohmann::json fine = Scan(1, "USR07");
  EXPECT_EQ(fine["Status"], "1");
  ASSERT_TRUE(fine["Data"]["Fine"].is_string()) << fine;
  EXPECT_EQ(fine["Messaggio"], "USR07 fine " + Ora(fine["Data"]["Fine"]));
  EXPECT_EQ(fine["Data"]["Inizio"], inizio["Data"]["Inizio"]);  // the opening reading, as stored
  // The two values are compared as text, which follows time order only because both come in the
  // same ISO layout.
  EXPECT_GE(fine["Data"]["Fine"].get<std::string>(), inizio["Data"]["Inizio"].get<std::string>());

  const nlohmann::json nuovo = Scan(1, "USR07");
  EXPECT_EQ(nuovo["Messaggio"], "USR07 inizio " + Ora(nuovo["Data"]["Inizio"]));
  EXPECT_TRUE(nuovo["Data"]["Fine"].is_null());

  // Opening and closing chains name each other; every reading is a confirmed DATO1 of the terminal's user
  // under the button's situation and code.
  const Rows letture = Letture("USR07");
  // Each scan writes exactly one reading.
  ASSERT_EQ(letture.size(), 3u);
  const std::string apertura = letture[0][0], chiusura = letture[1][0];
  EXPECT_NE(apertura, chiusura);
  EXPECT_NE(letture[2][0], apertura);
  EXPECT_NE(letture[2][0], chiusura);
  // The third opening has an empty link because it is not yet closed. USER_AUTENTICAZ "1" is the
  // terminal user, and situation "1" comes from user 1's empty INFO2.
  const Rows expected = {
      {apertura, "APERTURA", chiusura, "1", "CONFERMATO", "DATO1", "1", "PRESENZE",
       inizio["Messaggio"].get<std::string>()},
      {chiusura, "CHIUSURA", apertura, "1", "CONFERMATO", "DATO1", "1", "PRESENZE",
       fine["Messaggio"].get<std::string>()},
      {letture[2][0], "APERTURA", "", "1", "CONFERMATO", "DATO1", "1", "PRESENZE",
       nuovo["Messaggio"].get<std::string>()},
  };
  EXPECT_EQ(letture, expected);
}

TEST_F(PresenzeRoutes, AShiftLeftOpenOnAnEarlierDayStaysOpenAndEachTerminalUserHasItsOwnShifts) {
  // An opening dated one day back with no ID_CATENA_COLL, that is, a shift left open yesterday.
  // Both IDs come from the generators, and the test expects it to sort first by ID.
  company->ExecArchive(
      "INSERT INTO VARNEKLOG (ID, DATAORA, USER_AUTENTICAZ, DATOINPUT, STATUS, MESSAGGIO, CLASS_IN_CATENA, ID_CATENA, "
      "TIPO_CATENA, CODICESITUAZIONE, CONTROLLOCODICE) VALUES (GEN_ID(VARNEKLOG_ID, 1), "
      "DATEADD(-1 DAY TO CURRENT_TIMESTAMP), 1, 'USR08', 'CONFERMATO', 'USR08 inizio ieri', 'DATO1', "
      "GEN_ID(VARNEKLOG_IDCATENA, 1), 'APERTURA', 1, 'PRESENZE')");
  struct Step {
    int terminale;
    const char* messaggio;  // start of the answer's message
  };
  // The terminals alternate, so each closing must find the opening made by its own terminal user,
  // not yesterday's one or the other terminal's.
  const Step steps[] = {
      {1, "USR08 inizio "},  // yesterday's shift is not closed
      {2, "USR08 inizio "},  // another terminal user: a shift of its own
      {1, "USR08 fine "},
      {2, "USR08 fine "},
  };
  for (const Step& step : steps) {
    const nlohmann::json answer = Scan(step.terminale, "USR08");
    EXPECT_EQ(answer["Status"], "1") << answer;
    // rfind(prefix, 0) == 0 is a starts-with check, because the time after the prefix varies.
    EXPECT_EQ(answer["Messaggio"].get<std::string>().rfind(step.messaggio, 0), 0u) << answer;
  }
  const Rows letture = Letture("USR08");
  // Five rows: the inserted one plus the four scans.
  ASSERT_EQ(letture.size(), 5u);
  EXPECT_EQ(letture[0][8], "USR08 inizio ieri");
  EXPECT_EQ(letture[0][2], "");  // still open
  // terminal 1: rows 1 and 3; terminal 2 (situation "0", read as 1): rows 2 and 4
  for (auto [aperta, chiusa, terminale] : {std::tuple{1, 3, "1"}, std::tuple{2, 4, "2"}}) {
    EXPECT_EQ(letture[aperta][2], letture[chiusa][0]);
    EXPECT_EQ(letture[chiusa][2], letture[aperta][0]);
    EXPECT_EQ(letture[aperta][3], terminale);
    EXPECT_EQ(letture[chiusa][3], terminale);
    // User 2's INFO2 "0" is stored as situation 1.
    EXPECT_EQ(letture[aperta][6], "1");
  }
}

// Every refusal answers Status "0", its reason and an empty Data, and the VARNEKLOG row count must
// not change.
TEST_F(PresenzeRoutes, RefusedScansWriteNothingAndSayWhy) {
  struct Case {
    int terminale;
    std::optional<std::string> controllo;  // empty: the key is left out
    std::string badge;
    std::string messaggio;
  };
  const Case cases[] = {
      {1, "PRESENZE", "NESSUNO", "\"NESSUNO\" non riconosciuto"},
      {1, "PRESENZE", "usr09", "\"usr09\" non riconosciuto"},  // the user name matches case included
      {1, "PRESENZE", "", "\"\" non riconosciuto"},
      {1, "PRESENZE", std::string(30, 'U'), "\"" + std::string(30, 'U') + "\" non riconosciuto"},
      {1, "", "USR09", "\"ControlloCodice\" mancante o non valorizzato"},
      {1, std::nullopt, "USR09", "\"ControlloCodice\" mancante o non valorizzato"},
      {1, "ALTRO", "USR09", "VARNEKCONTROL CONTROLLOCODICE ALTRO, CODICESITUAZIONE 1 non trovato in archivio"},
      {3, "PRESENZE", "USR09", "VARNEKCONTROL CONTROLLOCODICE PRESENZE, CODICESITUAZIONE 5 non trovato in archivio"},
      {99, "PRESENZE", "USR09", "Utente 99 non trovato nello USER.FDB (\"" + company->Server().UserDatabase() + "\")"},
      {9, "PRESENZE", "USR09", "Parametro \"Archivio\" non trovato o non valorizzato nel PardoIni dell'utente"},
  };
  // The count is kept as text and compared as text after the cases.
  const std::string prima = company->Rows("SELECT COUNT(*) FROM VARNEKLOG")[0][0];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.messaggio);
    EXPECT_EQ(Scan(c.terminale, c.badge, c.controllo),
              nlohmann::json({{"Status", "0"},
                              {"Messaggio", c.messaggio},
                              {"Data", {{"NomeOperatore", ""}, {"Inizio", nullptr}, {"Fine", nullptr}}}}));
  }
  EXPECT_EQ(company->Rows("SELECT COUNT(*) FROM VARNEKLOG")[0][0], prima);
  // USR09 itself is a valid badge: terminal 3 (situation 5) with ALTRO accepts it. So the refusals
  // above came from the terminal, button or archive, not from the badge. This writes a row after
  // the count was checked.
  EXPECT_EQ(Scan(3, "USR09", "ALTRO")["Messaggio"].get<std::string>().rfind("USR09 inizio ", 0), 0u);
}

// For each badge, the scans before the last must succeed and the last one is refused by the
// constraint.
TEST_F(PresenzeRoutes, AReadingTheArchiveRefusesFailsTheWholeScan) {
  struct Case {
    const char* badge;
    int scans;              // the last one fails
    std::string messaggio;  // start of the failure's message
    const char* vincolo;    // the constraint named by the database
  };
  const Case cases[] = {
      {"KOINIZIO", 1, "Fallito inserimento inizio turno\r\n", "NO_INIZIO"},
      {"KOFINE", 2, "Fallito inserimento fine turno\r\n", "NO_FINE"},
      {"KOAGGIORNA", 2, "Fallito aggiornamento inizio turno\r\n", "NO_AGGIORNA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.badge);
    // For KOINIZIO (scans 1) this loop does not run; the others first open a shift.
    for (int scan = 1; scan < c.scans; ++scan) EXPECT_EQ(Scan(1, c.badge)["Status"], "1");
    const nlohmann::json answer = Scan(1, c.badge);
    EXPECT_EQ(answer["Status"], "0");
    const std::string messaggio = answer["Messaggio"];
    EXPECT_EQ(messaggio.rfind(c.messaggio, 0), 0u) << messaggio;
    // The constraint name comes from the database error carried in the message.
    EXPECT_NE(messaggio.find(c.vincolo), std::string::npos) << messaggio;
    // What was set before the failure stays in the answer.
    EXPECT_EQ(answer["Data"], nlohmann::json({{"NomeOperatore", c.badge}, {"Inizio", nullptr}, {"Fine", nullptr}}));
    // Nothing of the failed scan remains: the shift opened by an earlier scan is still open.
    const Rows letture = Letture(c.badge);
    // Whichever step fails, no row of that scan remains. KOINIZIO has 0 rows, and KOFINE and
    // KOAGGIORNA each keep only the opening from the earlier scan.
    ASSERT_EQ(letture.size(), static_cast<size_t>(c.scans - 1));
    // Each remaining opening still has an empty link, so the refused scan left it open.
    for (const auto& lettura : letture) EXPECT_EQ(lettura[2], "");
  }
}

}  // namespace
}  // namespace varnek
