// "/QimData" in process: chains of readings, notes and settings.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/Record.h"
#include "support/CompanyServer.h"

namespace varnek::production {
namespace {

using test::CompanyServer;
using Rows = std::vector<std::vector<std::string>>;
using Parameters = std::map<std::string, std::string>;

// Column order shared by Readings and the index-based checks: text 0, status 1, position 2, chain
// 3, kind 4, linked chain 5, message 6. NULLs read back as empty strings.
constexpr const char* kChainColumns =
    "SELECT DATOINPUT, STATUS, CLASS_IN_CATENA, ID_CATENA, TIPO_CATENA, ID_CATENA_COLL, MESSAGGIO FROM VARNEKLOG ";

class DataInputRoutesTest : public testing::Test {
 protected:
  // Builds one button per rule under test: TOLMAR, ZULI, the nine NOVE buttons of rule 9, and
  // ASSOC, DDT, EXPORT and IMPORT. It adds one order and one working for recognition.
  static void SetUpTestSuite() {
    company_ = std::make_unique<CompanyServer>();
    company_->AddButton(1, "TOLMAR", 2);
    company_->AddButton(1, "ZULI", 1);
    // The chain-of-three rule: its tables and fields as the buttons name them, complete in NOVE_OK only.
    const std::vector<std::array<const char*, 5>> rule9 = {
        {"NOVE", "", "", "", ""},
        {"NOVE_T2", "NESSUNA", "", "", ""},
        {"NOVE_C2", "ordc", "", "", ""},
        {"NOVE_F2", "ordc", "NESSUNO", "", ""},
        {"NOVE_T3", "ordc", "serdoc", "", ""},
        {"NOVE_X3", "ordc", "serdoc", "LAVORAZ;", ""},
        {"NOVE_C3", "ordc", "serdoc", "LAVORAZ", ""},
        {"NOVE_F3", "ordc", "serdoc", "LAVORAZ", "SERDOC"},
        {"NOVE_OK", "ordc", "serdoc", "LAVORAZ", "DESCRIZIONE"},
    };
    // NULLIF turns the empty strings into NULL, so an unset setting is told apart from one naming
    // a missing table or field. Each NOVE button differs from NOVE_OK by one setting, in the order
    // the rule checks them.
    for (const auto& [code, table2, field2, table3, field3] : rule9) {
      company_->AddButton(1, code, 9);
      company_->ExecArchive(
          "UPDATE VARNEKCONTROL SET QIMDATATABELLA2 = NULLIF(:T2, ''), QIMDATACAMPO2 = NULLIF(:C2, ''), "
          "QIMDATATABELLA3 = NULLIF(:T3, ''), QIMDATACAMPO3 = NULLIF(:C3, '') WHERE CONTROLLOCODICE = :CODICE",
          {{"T2", table2}, {"C2", field2}, {"T3", table3}, {"C3", field3}, {"CODICE", code}});
    }
    company_->AddButton(1, "ASSOC", 4);
    company_->AddButton(1, "DDT", 5);
    company_->AddButton(1, "EXPORT", 6);
    company_->AddButton(1, "IMPORT", 7);
    // ORD1 and RIP are texts of this order and TAGLIO a working description; the tests scan these
    // to be recognised.
    company_->ExecArchive("INSERT INTO ORDC (ID, TIPORICHIESTA, SERDOC) VALUES (1, 'RIP', 'ORD1')");
    company_->ExecArchive("INSERT INTO LAVORAZ (CODICE, DESCRIZIONE) VALUES ('T', 'TAGLIO')");
    company_->Server().Start();
  }
  static void TearDownTestSuite() { company_.reset(); }

  // An operator of the archive with his data-input parameters.
  static void AddOperator(int code, const std::string& name, const Parameters& parameters = {}) {
    company_->AddUser(code, name, "");
    // PROGRESSIVO counts up per parameter in map order, starting at 2: two parameters get 2 and 3.
    int order = 2;
    for (const auto& [parameter, value] : parameters)
      test::ExecSql(company_->Server().UserDatabase(),
                    "INSERT INTO TABPARDO (UTENTE, INTESTAZIONE, PARAMETRO, VALORE, PROGRESSIVO) "
                    "VALUES (:UTENTE, :DITTA, :PARAMETRO, :VALORE, :ORDINE)",
                    {{"UTENTE", code},
                     {"DITTA", CompanyServer::kCompany},
                     {"PARAMETRO", parameter},
                     {"VALORE", value},
                     {"ORDINE", order++}});
  }

  // Posts the body as given, so refusal cases can leave out or spoil UtenteId and Ditta.
  static nlohmann::json Post(const std::string& route, nlohmann::json body) {
    test::HttpReply reply = company_->Server().Post("/QimData" + route, body.dump());
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.Json();
  }

  // Conferma defaults to 0; the other-components test sends 1.
  static nlohmann::json Scan(int user, const std::string& text, const std::string& button = "", int confirm = 0) {
    return Post("/InputDato", {{"UtenteId", user},
                               {"Ditta", CompanyServer::kCompany},
                               {"Dato", text},
                               {"ControlloCodice", button},
                               {"Conferma", confirm}});
  }

  static nlohmann::json Answer(const std::string& status, const std::string& message, bool lookup = false) {
    // Ricerca defaults to false; the ZULI cases expect true for order texts.
    return {{"Status", status}, {"Messaggio", message}, {"Ricerca", lookup}};
  }

  // The operator's readings in row order: text, status, position, chain, kind, linked chain, message.
  static Rows Readings(int user) {
    // Every row the operator ever wrote, in insertion order, including refused and abandoned ones.
    return company_->Rows(std::string(kChainColumns) + "WHERE USER_AUTENTICAZ = :U ORDER BY ID", {{"U", user}});
  }

  static inline std::unique_ptr<CompanyServer> company_;
};

TEST_F(DataInputRoutesTest, OpeningAndClosingByRepeatingTheReadingsAsThePartWalksThrough) {
  AddOperator(10, "mario");
  // With nothing pending, the opening screen awaits an opening.
  EXPECT_EQ(Scan(10, "APERTURAQIMDATAFORM"), Answer("1", "Attesa rilevazione apertura"));
  // The first reading also writes the operator's name as an ENTRANTE DATO1 row. Entering rows
  // carry no chain, kind or link.
  EXPECT_EQ(Scan(10, "100"), Answer("1", "DATO2 100 riconosciuto"));
  EXPECT_EQ(Readings(10), (Rows{{"mario", "ENTRANTE", "DATO1", "", "", "", "DATO1 mario riconosciuto"},
                                {"100", "ENTRANTE", "DATO2", "", "", "", "DATO2 100 riconosciuto"}}));
  // The third reading confirms all three rows under one chain id as an APERTURA, unlinked.
  EXPECT_EQ(Scan(10, "A"), Answer("1", "DATO3 A riconosciuto"));
  const Rows opened = Readings(10);
  ASSERT_EQ(opened.size(), 3u);
  const std::string opening_id = opened[0][3];
  for (const auto& row : opened) {
    EXPECT_EQ(row[1], "CONFERMATO");
    EXPECT_EQ(row[3], opening_id);
    EXPECT_EQ(row[4], "APERTURA");
    EXPECT_EQ(row[5], "");
  }

  // With a chain open, the same screen now awaits a closing.
  EXPECT_EQ(Scan(10, "APERTURAQIMDATAFORM"), Answer("1", "Attesa rilevazione chiusura"));
  // A reading that does not repeat the open chain is refused and stored so; the operator reading the request
  // wrote for the new chain stays entering.
  const std::string mismatch = "Errore: mi aspettavo chiusura con sequenza mario - 100 - A";
  // "200" differs from the open chain's "100". It is stored as DATONONVALIDO with chain -1, while
  // the name row written for the new chain stays ENTRANTE.
  EXPECT_EQ(Scan(10, "200"), Answer("0", mismatch));
  Rows rows = Readings(10);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[3], (Rows::value_type{"mario", "ENTRANTE", "DATO1", "", "", "", "DATO1 mario riconosciuto"}));
  EXPECT_EQ(rows[4], (Rows::value_type{"200", "DATONONVALIDO", "DATO2", "-1", "", "", mismatch}));

  EXPECT_EQ(Scan(10, "100"), Answer("1", "DATO2 100 riconosciuto"));
  EXPECT_EQ(Scan(10, "A"), Answer("1", "DATO3 A riconosciuto"));
  rows = Readings(10);
  ASSERT_EQ(rows.size(), 7u);
  // Rows 3, 5 and 6 form the closing, skipping the refused row 4. They link to the opening, and
  // the opening's rows 0 to 2 link back.
  const std::string closing_id = rows[3][3];
  EXPECT_NE(closing_id, opening_id);
  for (size_t i : {3u, 5u, 6u}) {
    EXPECT_EQ(rows[i][1], "CONFERMATO");
    EXPECT_EQ(rows[i][3], closing_id);
    EXPECT_EQ(rows[i][4], "CHIUSURA");
    EXPECT_EQ(rows[i][5], opening_id);
  }
  for (size_t i : {0u, 1u, 2u}) EXPECT_EQ(rows[i][5], closing_id);
  EXPECT_EQ(Scan(10, "APERTURAQIMDATAFORM"), Answer("1", "Attesa rilevazione apertura"));
}

TEST_F(DataInputRoutesTest, SetUpAndRecognitionRefusals) {
  // Operator 11 has a correlation that does not matter here; operator 12 has no Archivio
  // parameter.
  AddOperator(11, "luigi", {{"qimcorrelazionecatene", "dato1"}});
  company_->AddUser(12, "senzaarchivio", "", false);
  struct Case {
    int user;
    std::string company, text, button, message;
  };
  const std::string company = CompanyServer::kCompany;
  // Cases in the order the checks refuse them: missing user, missing company, no archive, unknown
  // button, incomplete rule-9 button, then texts not recognised as DATO1. "o'1" carries a quote
  // into the stored text.
  const Case cases[] = {
      {0, company, "1", "", "Bad request: \"Utente\" mancante o non valido"},
      {11, "", "1", "", "Bad request: \"Ditta\" mancante o non valorizzato"},
      {12, company, "1", "", "Parametro \"Archivio\" non trovato o non valorizzato nel PardoIni dell'utente"},
      {11, company, "1", "NESSUNO", "VARNEKCONTROL.CONTROLLOCODICE NESSUNO non trovato in archivio"},
      {11, company, "1", "NOVE",
       "VARNEKCONTROL.QIMDATATABELLA2 non è impostata\r\nDato obbligatorio con la regola qim data 9"},
      {11, company, "3", "", "3 non riconosciuto come DATO1"},
      {11, company, "o'1", "", "o'1 non riconosciuto come DATO1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const nlohmann::json body = {
        {"UtenteId", c.user}, {"Ditta", c.company}, {"Dato", c.text}, {"ControlloCodice", c.button}};
    EXPECT_EQ(Post("/InputDato", body), Answer("0", c.message));
  }
  // Only recognition refusals are readings of the operator.
  EXPECT_EQ(Readings(11), (Rows{{"3", "DATONONVALIDO", "DATO1", "-1", "", "", "3 non riconosciuto come DATO1"},
                                {"o'1", "DATONONVALIDO", "DATO1", "-1", "", "", "o'1 non riconosciuto come DATO1"}}));
}

// The scan log's texts are WIN1252 here: a reading it cannot hold as scanned is refused, also where any text would
// be recognised (ZuliPrint without a QR format), and kept with '?' for each character it cannot hold.
TEST_F(DataInputRoutesTest, AReadingTheLogCannotHoldIsRefusedAndKeptWithQuestionMarks) {
  struct Case {
    int user;
    std::string button, text, stored;
  };
  const Case cases[] = {
      {24, "", "测试😀", "???"},
      {25, "ZULI", "Città 测试😀", "Città ???"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    AddOperator(c.user, "op" + std::to_string(c.user));
    EXPECT_EQ(Scan(c.user, c.text, c.button), Answer("0", c.text + " non riconosciuto come DATO2"));
    EXPECT_EQ(company_->Rows(std::string(kChainColumns) + "WHERE USER_AUTENTICAZ = :U AND STATUS = 'DATONONVALIDO'",
                             {{"U", c.user}}),
              (Rows{{c.stored, "DATONONVALIDO", "DATO2", "-1", "", "", c.stored + " non riconosciuto come DATO2"}}));
  }
  // Nothing else was lost: the chain goes on.
  EXPECT_EQ(Scan(24, "100"), Answer("1", "DATO2 100 riconosciuto"));
}

TEST_F(DataInputRoutesTest, TheChainOfThreeRuleNeedsTheTablesAndFieldsItsButtonNames) {
  AddOperator(23, "elio");
  const std::string required = "\r\nDato obbligatorio con la regola qim data 9";
  // The rule-9 checks in order. The "obbligatorio" suffix appears only when a setting is unset,
  // not when it names something that does not exist.
  const std::pair<const char*, std::string> refusals[] = {
      {"NOVE", "VARNEKCONTROL.QIMDATATABELLA2 non è impostata" + required},
      {"NOVE_T2", "VARNEKCONTROL.QIMDATATABELLA2 NESSUNA non trovata"},
      {"NOVE_C2", "VARNEKCONTROL.QIMDATACAMPO2 non è impostato" + required},
      {"NOVE_F2", "VARNEKCONTROL.QIMDATACAMPO2 NESSUNO non trovato in VARNEKCONTROL.QIMDATATABELLA2 ordc"},
      {"NOVE_T3", "VARNEKCONTROL.QIMDATATABELLA3 non è impostata" + required},
      {"NOVE_X3", "VARNEKCONTROL.QIMDATATABELLA3 LAVORAZ; non trovata"},
      {"NOVE_C3", "VARNEKCONTROL.QIMDATACAMPO3 non è impostato" + required},
      {"NOVE_F3", "VARNEKCONTROL.QIMDATACAMPO3 SERDOC non trovato in VARNEKCONTROL.QIMDATATABELLA3 LAVORAZ"},
  };
  for (const auto& [button, message] : refusals) EXPECT_EQ(Scan(23, "ORD1", button), Answer("0", message)) << button;
  // Configuration refusals happen before any reading is written.
  EXPECT_TRUE(Readings(23).empty());

  // Only ORD1 is in ORDC, so ORD2 is refused. ORD1 is recognised as DATO2, and TAGLIO, the LAVORAZ
  // description, as DATO3.
  EXPECT_EQ(Scan(23, "ORD2", "NOVE_OK"), Answer("0", "ORD2 non riconosciuto come DATO2"));
  EXPECT_EQ(Scan(23, "ORD1", "NOVE_OK"), Answer("1", "DATO2 ORD1 riconosciuto"));
  EXPECT_EQ(Scan(23, "TAGLIO", "NOVE_OK"), Answer("1", "DATO3 TAGLIO riconosciuto"));
  // The chain id is unknown beforehand, so it is compared with itself; only the other fields are
  // checked.
  EXPECT_EQ(Readings(23).back(), (Rows::value_type{"TAGLIO", "CONFERMATO", "DATO3", Readings(23).back()[3], "APERTURA",
                                                   "", "DATO3 TAGLIO riconosciuto"}));
}

TEST_F(DataInputRoutesTest, EnteringReadingsAreAbandonedWhenTheScreenOpensOrWhenTooManyWait) {
  AddOperator(13, "anna");
  // One reading leaves two entering rows, the operator name and "100".
  EXPECT_EQ(Scan(13, "100"), Answer("1", "DATO2 100 riconosciuto"));
  // Opening the screen abandons both, answering with their count.
  EXPECT_EQ(Scan(13, "APERTURAQIMDATAFORM"), Answer("0", "Abbandonate 2 letture incomplete sessione precedente"));
  for (const auto& row : Readings(13)) {
    EXPECT_EQ(row[1], "DATOABBANDONATO");
    EXPECT_EQ(row[3], "-1");
  }
  // Four entering readings where a chain holds three: all given up, the scanned text not recorded.
  for (int i = 0; i < 4; ++i)
    company_->ExecArchive(
        "INSERT INTO VARNEKLOG (ID, USER_AUTENTICAZ, DATOINPUT, STATUS, CLASS_IN_CATENA) "
        "VALUES (GEN_ID(VARNEKLOG_ID, 1), 13, 'X', 'ENTRANTE', 'DATO1')");
  // The four hand-inserted rows exceed a chain's three, so the scan abandons them and writes no
  // row of its own.
  EXPECT_EQ(Scan(13, "B"), Answer("0", "Abbandonate 4 letture incomplete sessione precedente"));
  // Six abandoned rows: the two from before plus these four.
  EXPECT_EQ(company_->Rows("SELECT COUNT(*) FROM VARNEKLOG WHERE USER_AUTENTICAZ = 13 AND STATUS = 'DATOABBANDONATO'"),
            Rows{{"6"}});
  EXPECT_EQ(company_->Rows("SELECT COUNT(*) FROM VARNEKLOG WHERE USER_AUTENTICAZ = 13 AND DATOINPUT = 'B'"),
            Rows{{"0"}});
}

TEST_F(DataInputRoutesTest, TolmarChainsCloseAtTheSecondReadingAndExtraModeRefusesThemWhileOneIsOpen) {
  AddOperator(14, "piero", {{"qimdatamodo", "extra"}});
  // Under TOLMAR the operator name and RIP are enough: the second reading confirms the chain.
  EXPECT_EQ(Scan(14, "APERTURAQIMDATAFORM", "TOLMAR"), Answer("1", "Attesa rilevazione apertura"));
  EXPECT_EQ(Scan(14, "RIP", "TOLMAR"), Answer("1", "DATO2 RIP riconosciuto"));
  const Rows rows = Readings(14);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][1], "CONFERMATO");
  EXPECT_EQ(rows[1][4], "APERTURA");
  const std::string refused = "Modo \"extra\" non gestito con la regola qim data corrente";
  // A second RIP while the chain is open is refused in extra mode and stored as DATONONVALIDO.
  EXPECT_EQ(Scan(14, "RIP", "TOLMAR"), Answer("0", refused));
  EXPECT_EQ(Readings(14).back(), (Rows::value_type{"RIP", "DATONONVALIDO", "DATO2", "-1", "", "", refused}));
}

TEST_F(DataInputRoutesTest, ExtraModeKeepsSeveralChainsOpenButNotTwoForTheSameOrder) {
  AddOperator(15, "carla", {{"qimdatamodo", "extra"}});
  // With no QR code format every order text is a company QR code: the app is told to look it up.
  EXPECT_EQ(Scan(15, "Q1", "ZULI"), Answer("1", "DATO2 Q1 riconosciuto", true));
  // Each order text and TAGLIO make a chain, so two open at once under extra mode.
  EXPECT_EQ(Scan(15, "TAGLIO", "ZULI"), Answer("1", "DATO3 TAGLIO riconosciuto"));
  EXPECT_EQ(Scan(15, "Q2", "ZULI"), Answer("1", "DATO2 Q2 riconosciuto", true));
  EXPECT_EQ(Scan(15, "TAGLIO", "ZULI"), Answer("1", "DATO3 TAGLIO riconosciuto"));
  EXPECT_EQ(company_->Rows("SELECT COUNT(DISTINCT ID_CATENA) FROM VARNEKLOG WHERE USER_AUTENTICAZ = 15 "
                           "AND TIPO_CATENA = 'APERTURA' AND ID_CATENA_COLL IS NULL"),
            Rows{{"2"}});
  // Q1 already has an open chain, so it is refused; a new order, Q3, is accepted.
  EXPECT_EQ(Scan(15, "Q1", "ZULI"), Answer("0", "Catena già aperta per Q1", true));
  EXPECT_EQ(Scan(15, "Q3", "ZULI"), Answer("1", "DATO2 Q3 riconosciuto", true));
  // CUCITURA is not in LAVORAZ, which holds only TAGLIO.
  EXPECT_EQ(Scan(15, "CUCITURA", "ZULI"), Answer("0", "CUCITURA non riconosciuto come DATO3"));
}

TEST_F(DataInputRoutesTest, CorrelationByReading1WithADefaultReading2MatchesEachOpenChainByItsOwnDato1) {
  AddOperator(16, "dario", {{"qimcorrelazionecatene", "dato1"}, {"qimdato2default", "100"}});
  // Dato1 correlation makes the screen await DATO1 instead of an opening.
  EXPECT_EQ(Scan(16, "APERTURAQIMDATAFORM"), Answer("1", "Attesa rilevazione DATO1"));
  EXPECT_EQ(Scan(16, "1"), Answer("1", "DATO1 1 riconosciuto"));
  // The default reading is written first.
  EXPECT_EQ(Readings(16), (Rows{{"100", "ENTRANTE", "DATO2", "", "", "", "DATO2 100 riconosciuto"},
                                {"1", "ENTRANTE", "DATO1", "", "", "", "DATO1 1 riconosciuto"}}));
  EXPECT_EQ(Scan(16, "A"), Answer("1", "DATO3 A riconosciuto"));
  EXPECT_EQ(Scan(16, "2"), Answer("1", "DATO1 2 riconosciuto"));
  EXPECT_EQ(Scan(16, "B"), Answer("1", "DATO3 B riconosciuto"));
  // Two open chains; each is closed by repeating its own DATO1 and DATO3.
  EXPECT_EQ(Scan(16, "1"), Answer("1", "DATO1 1 riconosciuto"));
  // DATO1 "1" selected chain 1/100/A, so B does not match; the sequence shown is that chain's.
  EXPECT_EQ(Scan(16, "B"), Answer("0", "Errore: mi aspettavo chiusura con sequenza 1 - 100 - A"));
  EXPECT_EQ(Scan(16, "A"), Answer("1", "DATO3 A riconosciuto"));
  EXPECT_EQ(Scan(16, "2"), Answer("1", "DATO1 2 riconosciuto"));
  EXPECT_EQ(Scan(16, "B"), Answer("1", "DATO3 B riconosciuto"));
  const Rows kinds = company_->Rows(
      "SELECT TIPO_CATENA, COUNT(DISTINCT ID_CATENA), COUNT(*) FROM VARNEKLOG WHERE USER_AUTENTICAZ = 16 "
      "AND STATUS = 'CONFERMATO' GROUP BY TIPO_CATENA ORDER BY TIPO_CATENA");
  // Two chains of three rows each way: 1/100/A and 2/100/B. The refused B is not confirmed, so it
  // is not counted.
  EXPECT_EQ(kinds, (Rows{{"APERTURA", "2", "6"}, {"CHIUSURA", "2", "6"}}));
  // Every confirmed row is linked, so both chains were closed.
  EXPECT_EQ(company_->Rows("SELECT COUNT(*) FROM VARNEKLOG WHERE USER_AUTENTICAZ = 16 AND STATUS = 'CONFERMATO' "
                           "AND ID_CATENA_COLL IS NULL"),
            Rows{{"0"}});
}

TEST_F(DataInputRoutesTest, AReadingBeyondAShorterOpenChainIsRefusedWithTheExpectedSequence) {
  AddOperator(17, "ugo");
  // Hand-writes open chain 9001 with only two readings, ugo and 100, as an APERTURA.
  company_->ExecArchive(
      "INSERT INTO VARNEKLOG (ID, USER_AUTENTICAZ, DATOINPUT, STATUS, CLASS_IN_CATENA, ID_CATENA, TIPO_CATENA) "
      "SELECT GEN_ID(VARNEKLOG_ID, 1), 17, T.TESTO, 'CONFERMATO', T.POSIZIONE, 9001, 'APERTURA' FROM ("
      "SELECT 'ugo' AS TESTO, 'DATO1' AS POSIZIONE FROM RDB$DATABASE UNION ALL "
      "SELECT '100', 'DATO2' FROM RDB$DATABASE) T");
  EXPECT_EQ(Scan(17, "100"), Answer("1", "DATO2 100 riconosciuto"));
  // "100" matches the chain's second reading. "A" has nothing to match, so the refusal lists the
  // two-reading sequence.
  EXPECT_EQ(Scan(17, "A"), Answer("0", "Errore: mi aspettavo chiusura con sequenza ugo - 100"));
  EXPECT_EQ(Readings(17).back()[1], "DATONONVALIDO");
}

TEST_F(DataInputRoutesTest, AChainThatCannotBeConfirmedWhollyIsNotConfirmedInPart) {
  AddOperator(22, "teo");
  // The archive refuses to confirm the second reading, after the first one was rewritten.
  company_->ExecArchive(
      "ALTER TABLE VARNEKLOG ADD CONSTRAINT NO_CONFERMA_22 CHECK "
      "(NOT (USER_AUTENTICAZ = 22 AND DATOINPUT = '200' AND STATUS = 'CONFERMATO'))");
  EXPECT_EQ(Scan(22, "200"), Answer("1", "DATO2 200 riconosciuto"));
  // "A" would complete the chain, but confirming "200" breaks the constraint.
  const nlohmann::json refused = Scan(22, "A");
  EXPECT_EQ(refused["Status"], "0");
  const std::string message = refused["Messaggio"];
  EXPECT_EQ(message.rfind("Errore durante l'aggiornamento del log\r\n", 0), 0u) << message;
  const Rows rows = Readings(22);
  ASSERT_EQ(rows.size(), 3u);
  // The first row stays ENTRANTE even though it was rewritten first: the confirmation is undone as
  // a whole.
  EXPECT_EQ(rows[0], (Rows::value_type{"teo", "ENTRANTE", "DATO1", "", "", "", "DATO1 teo riconosciuto"}));
  EXPECT_EQ(rows[1], (Rows::value_type{"200", "ENTRANTE", "DATO2", "", "", "", "DATO2 200 riconosciuto"}));
  EXPECT_EQ(rows[2][0], "A");
  EXPECT_EQ(rows[2][1], "DATONONVALIDO");
  EXPECT_EQ(rows[2][3], "-1");
  // The stored message is the answer cut with db::CutText to 128.
  EXPECT_EQ(rows[2][6], db::CutText(message, 128));
}

TEST_F(DataInputRoutesTest, RulesOfOtherComponentsAnswerWithTheComponentsOutcome) {
  AddOperator(18, "gino");
  // The archive has no company QR settings and no machine-side service: the components refuse in their words.
  struct Case {
    std::string button, text;
    nlohmann::json answer;
  };
  // Each rule's component answers for itself: ASSOC and DDT refuse, EXPORT and IMPORT await a job,
  // then lack VarnekAddURL.
  const Case cases[] = {
      {"ASSOC", "APERTURAQIMDATAFORM", Answer("0", "")},
      {"ASSOC", "QR1", Answer("0", "DATO1 ERRATO")},
      {"DDT", "APERTURAQIMDATAFORM", Answer("0", "")},
      {"DDT", "QR1", Answer("0", "FORMATO DATO ERRATO")},
      {"EXPORT", "APERTURAQIMDATAFORM", Answer("1", "Attessa commessa")},
      {"EXPORT", "JOB1", Answer("0", "Parametro VarnekAddURL non impostato")},
      {"IMPORT", "APERTURAQIMDATAFORM", Answer("1", "Attessa commessa")},
      {"IMPORT", "JOB1", Answer("0", "Parametro VarnekAddURL non impostato")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button + " " + c.text);
    EXPECT_EQ(Scan(18, c.text, c.button, 1), c.answer);
  }
  // No component answer wrote an operator reading.
  EXPECT_TRUE(Readings(18).empty());
}

TEST_F(DataInputRoutesTest, ScansOfOneOperatorSentAtOnceAreAllRecordedAndNeverOpenTwoChains) {
  // Each scan of A completes a chain by itself (operator, default DATO2, A): in turn they open and close.
  AddOperator(19, "rosa", {{"qimdato2default", "100"}});
  // With default DATO2, each "A" completes a chain alone, so six concurrent scans must alternate:
  // three openings and three closings of three rows each.
  constexpr int kScans = 6;
  std::vector<nlohmann::json> answers(kScans);
  std::vector<std::thread> senders;
  // Each thread writes only its own slot of answers, and all are joined before reading.
  for (int i = 0; i < kScans; ++i) senders.emplace_back([&answers, i] { answers[i] = Scan(19, "A"); });
  for (auto& sender : senders) sender.join();
  for (const auto& answer : answers) EXPECT_EQ(answer, Answer("1", "DATO3 A riconosciuto"));
  EXPECT_EQ(company_->Rows("SELECT TIPO_CATENA, COUNT(DISTINCT ID_CATENA), COUNT(*) FROM VARNEKLOG "
                           "WHERE USER_AUTENTICAZ = 19 GROUP BY TIPO_CATENA ORDER BY TIPO_CATENA"),
            (Rows{{"APERTURA", "3", "9"}, {"CHIUSURA", "3", "9"}}));
  // Every row is linked, so no chain was left open or opened twice.
  EXPECT_EQ(company_->Rows("SELECT COUNT(*) FROM VARNEKLOG WHERE USER_AUTENTICAZ = 19 AND ID_CATENA_COLL IS NULL"),
            Rows{{"0"}});
}

TEST_F(DataInputRoutesTest, NotesGoOnTheLatestReading) {
  AddOperator(20, "nora");
  const nlohmann::json who = {{"UtenteId", 20}, {"Ditta", CompanyServer::kCompany}};
  nlohmann::json note = who;
  note["Note"] = "prima nota";
  // With no reading, OutputNote still succeeds with an empty note, while InputNote refuses.
  EXPECT_EQ(Post("/OutputNote", who), nlohmann::json({{"Status", "1"}, {"Messaggio", ""}, {"Note", ""}}));
  EXPECT_EQ(Post("/InputNote", note),
            nlohmann::json({{"Status", "0"}, {"Messaggio", "Nessuna rilevazione valida individuata"}}));

  Scan(20, "100");
  Scan(20, "7");  // refused: not a reading a note goes on
  // "7" was refused, so the note lands on "100", the latest valid reading.
  EXPECT_EQ(Post("/InputNote", note), nlohmann::json({{"Status", "1"}, {"Messaggio", ""}}));
  note["Note"] = "l'ultima";
  // A second note replaces the first on the same reading.
  Post("/InputNote", note);
  EXPECT_EQ(Post("/OutputNote", who), nlohmann::json({{"Status", "1"}, {"Messaggio", ""}, {"Note", "l'ultima"}}));
  // Only one row holds a note, proving the replacement did not spread.
  EXPECT_EQ(company_->Rows("SELECT DATOINPUT FROM VARNEKLOG WHERE USER_AUTENTICAZ = 20 AND NOTE IS NOT NULL"),
            Rows{{"100"}});

  note["ControlloCodice"] = "ASSOC";  // handed to the associations, which have nothing waiting for it
  // Through ASSOC the note is still answered with success.
  EXPECT_EQ(Post("/InputNote", note), nlohmann::json({{"Status", "1"}, {"Messaggio", ""}}));
}

TEST_F(DataInputRoutesTest, SettingsAreStoredAsGivenAndTheCorrelationIsNotTheAppsToChange) {
  // MostraTutto "si" is read back as true.
  AddOperator(21, "sara", {{"MostraTutto", "si"}});
  const nlohmann::json who = {{"UtenteId", 21}, {"Ditta", CompanyServer::kCompany}};
  EXPECT_EQ(Post("/GetImpostazioni", who),
            nlohmann::json(
                {{"Status", "1"},
                 {"Messaggio", ""},
                 {"Impostazioni",
                  {{"Correlazione", "user"}, {"ModalitaExtra", false}, {"Dato2Default", ""}, {"MostraTutto", true}}}}));
  nlohmann::json change = who;
  // Correlazione dato1 is ignored: it reads back as "user" and no qimcorrelazionecatene row is
  // written.
  change["Impostazioni"] = {
      {"Correlazione", "dato1"}, {"ModalitaExtra", true}, {"Dato2Default", "l'ordine"}, {"MostraTutto", false}};
  EXPECT_EQ(Post("/SetImpostazioni", change), nlohmann::json({{"Status", "1"}, {"Messaggio", ""}}));
  EXPECT_EQ(
      Post("/GetImpostazioni", who)["Impostazioni"],
      nlohmann::json(
          {{"Correlazione", "user"}, {"ModalitaExtra", true}, {"Dato2Default", "l'ordine"}, {"MostraTutto", false}}));
  // The others are stored in the server's own forms: MostraTutto "No", qimdatamodo "extra",
  // qimdato2default as given.
  EXPECT_EQ(
      CompanyServer::RowsOf(company_->Server().UserDatabase(),
                            "SELECT PARAMETRO, VALORE FROM TABPARDO WHERE UTENTE = 21 AND PARAMETRO <> 'Archivio' "
                            "ORDER BY PARAMETRO"),
      (Rows{{"MostraTutto", "No"}, {"qimdatamodo", "extra"}, {"qimdato2default", "l'ordine"}}));
  // An operator not in the archive is refused.
  EXPECT_EQ(Post("/GetImpostazioni", {{"UtenteId", 99}, {"Ditta", CompanyServer::kCompany}})["Status"], "0");
}

}  // namespace
}  // namespace varnek::production
