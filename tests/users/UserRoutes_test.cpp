// The "/user" routes end to end: the real server on a user database and company archives prepared here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <tuple>

#include <nlohmann/json.hpp>

#include "db/Database.h"
#include "db/SqlScript.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "support/TestServer.h"

namespace varnek::users {
namespace {

using nlohmann::ordered_json;
using test::HttpReply;
using test::TestServer;

// Each call opens its own connection through the test connector and runs the whole script on it.
void RunSql(const std::string& database, std::string_view script) {
  db::Database db{test::TestConnector()};
  db.Connect(database);
  db::RunSqlScript(db, script);
}

// Writes the PardoIni text (column PARDO) of one user; a code with no row updates nothing.
void SetParameterText(const std::string& database, int user, const std::string& parameter_text) {
  db::Database db{test::TestConnector()};
  db.Connect(database);
  db::Transaction transaction(db);
  db::Statement(transaction, "UPDATE UTENTI SET PARDO = :PARDO WHERE CODICE = :CODICE")
      .Bind("PARDO", parameter_text)
      .Bind("CODICE", user)
      .Execute();
}

// The first column of the first row as text, "<null>" for NULL, "<none>" without rows.
std::string QueryValue(const std::string& database, const std::string& sql,
                       const test::SqlParameters& parameters = {}) {
  db::Database db{test::TestConnector()};
  db.Connect(database);
  db::Transaction transaction(db);
  db::Statement query(transaction, sql);
  test::BindAll(query, parameters);
  if (!query.ExecuteAndFetchFirst()) return "<none>";
  const db::Row& row = query.Current();
  // The column is read by the name ColumnName(0) gives, so the result holds whatever the query
  // names its first column.
  return row.IsNull(row.ColumnName(0)) ? "<null>" : row.AsString(row.ColumnName(0));
}

// An ordered_json keeps the answer's key order, so a dump can be compared with a literal text. On
// a body that is not JSON it records a failure and returns null, which callers such as
// ExpectError500 test with is_object before reading.
ordered_json OrderedJson(const HttpReply& reply) {
  try {
    return ordered_json::parse(reply.body);
  } catch (const std::exception&) {
    ADD_FAILURE() << "answer " << reply.status << " is not JSON: " << reply.body;
    return nullptr;
  }
}

// The message a 500 answer carries when the request's company has no Archivio in the user's
// parameter text, or the user has no text at all.
constexpr const char* kArchiveMissing = "Parametro \"Archivio\" non trovato o non valorizzato nel PardoIni dell'utente";

// Users (code: name / password, INFO2, DITTA, companies):
//   1 Mario / Segreta, INFO2 2, ALFA SRL, languages 1 and 2 — login, companies, texts
//   2 Qim, INFO2 2, ALFA SRL — buttons and the button company switch
//   3 anna and 5 ANNA / pw — the same name twice
//   6 Niccolò / pw — a name with a letter outside a-z
//   10-14 INFO2 "0", "", "abc", NULL, "9" — situation fallback
//   20 only LINGUA2, 21 no language, 30 an archive without BUTTONCOLOR, 40 company choice
// Companies in the parameter text (PARDO) of users 1, 2 and 10-14, in this order: BETA SPA (an existing file),
// ALFA SRL (archive A), GAMMA <INATTIVA>, DELTA (missing file), epsilon <inattiva>.
class UserRoutesTest : public testing::Test {
 protected:
  // One server serves every test of the suite, so what a test writes stays for the later ones:
  // user 40's DITTA, and user 2's DITTA after the button switch. Every database and file is
  // prepared before Start.
  static void SetUpTestSuite() {
    server_ = std::make_unique<TestServer>();
    const std::string user_db = server_->UserDatabase();
    const std::string archive_a = server_->File("alfa/archivio.fdb");
    const std::string archive_c = server_->File("senzacolore/archivio.fdb");
    const std::string file_beta = server_->File("beta/archivio.fdb");
    test::CreateFixtureDatabase(test::Schema::kArchive, archive_a);
    test::CreateFixtureDatabase(test::Schema::kArchive, archive_c);
    // BETA SPA's archive is a plain text file: the routes here only need it to exist.
    test::WriteFile(file_beta, "not opened: only its presence counts");

    // User 5 is inserted before user 3, so the login answer for their shared name cannot come from
    // insertion order. In LINGUECOMPONENT the fourth value is the project and the fifth the
    // situation; the last two rows differ from the others only there, and the texts test expects
    // them left out.
    RunSql(user_db, R"(
INSERT INTO UTENTI (CODICE, NOMEUTENTE, PWDUTENTE, INFO2, DITTA, LINGUA1, LINGUA2)
  VALUES (1, 'Mario', 'Segreta', '2', 'ALFA SRL', 1, 2);
INSERT INTO UTENTI (CODICE, NOMEUTENTE, PWDUTENTE, INFO2, DITTA) VALUES (2, 'Qim', 'x', '2', 'ALFA SRL');
INSERT INTO UTENTI (CODICE, NOMEUTENTE, PWDUTENTE, DITTA) VALUES (5, 'ANNA', 'pw', 'ALFA');
INSERT INTO UTENTI (CODICE, NOMEUTENTE, PWDUTENTE, DITTA) VALUES (3, 'anna', 'pw', 'ZETA');
INSERT INTO UTENTI (CODICE, NOMEUTENTE, PWDUTENTE, DITTA) VALUES (6, 'Niccolò', 'pw', 'ALFA SRL');
INSERT INTO UTENTI (CODICE, NOMEUTENTE, INFO2) VALUES (10, 'zero', '0');
INSERT INTO UTENTI (CODICE, NOMEUTENTE, INFO2) VALUES (11, 'vuoto', '');
INSERT INTO UTENTI (CODICE, NOMEUTENTE, INFO2) VALUES (12, 'testo', 'abc');
INSERT INTO UTENTI (CODICE, NOMEUTENTE, INFO2) VALUES (13, 'nullo', NULL);
INSERT INTO UTENTI (CODICE, NOMEUTENTE, INFO2) VALUES (14, 'nove', '9');
INSERT INTO UTENTI (CODICE, NOMEUTENTE, LINGUA2) VALUES (20, 'seconda', 3);
INSERT INTO UTENTI (CODICE, NOMEUTENTE) VALUES (21, 'nessuna');
INSERT INTO UTENTI (CODICE, NOMEUTENTE, INFO2) VALUES (30, 'colori', '2');
INSERT INTO UTENTI (CODICE, NOMEUTENTE, DITTA) VALUES (40, 'sceglie', 'PRIMA');
INSERT INTO LINGUECOMPONENT VALUES ('btnOk', 1, 'Conferma', 7, 3);
INSERT INTO LINGUECOMPONENT VALUES ('btnOk', 2, 'Confirm', 7, 3);
INSERT INTO LINGUECOMPONENT VALUES ('btnOk', 3, 'Bestätigen', 7, 3);
INSERT INTO LINGUECOMPONENT VALUES ('lblTitolo', 1, 'Titolo', 7, 3);
INSERT INTO LINGUECOMPONENT VALUES ('btnOk', 1, 'Altra situazione', 7, 4);
INSERT INTO LINGUECOMPONENT VALUES ('btnOk', 1, 'Altro progetto', 8, 3);
)");
    // Sections in this order: BETA SPA points at the plain file, ALFA SRL and GAMMA <INATTIVA>
    // share archive A, DELTA points at a file never created, and epsilon's Archivio is a bare "x".
    const std::string parameter_text = "[BETA SPA]\nArchivio=" + file_beta + "\n[ALFA SRL]\nArchivio=" + archive_a +
                                       "\n[GAMMA <INATTIVA>]\nArchivio=" + archive_a +
                                       "\n[DELTA]\nArchivio=" + server_->File("manca/delta.fdb") +
                                       "\n[epsilon <inattiva>]\nArchivio=x\n";
    // Users 10 to 14 get the same text as users 1 and 2, so ALFA SRL resolves for them in the
    // situation fallback test.
    for (int user : {1, 2, 10, 11, 12, 13, 14}) SetParameterText(user_db, user, parameter_text);
    // User 30 knows only SENZACOLORE, the archive without the colour column.
    SetParameterText(user_db, 30, "[SENZACOLORE]\nArchivio=" + archive_c + "\n");

    // Archive A holds S1 in situation 1 and eleven rows in situation 2. For the switch buttons
    // IMAGEPATH holds the name of the target company.
    RunSql(archive_a, R"(
INSERT INTO VARNEKCONTROL (CODICESITUAZIONE, CONTROLLOCODICE, CONTROLLOATTIVI, CONTROLLOETICHETTA)
  VALUES (1, 'S1', 1, 'Situazione uno');
INSERT INTO VARNEKCONTROL (CODICESITUAZIONE, CONTROLLOCODICE, CONTROLLOATTIVI, CONTROLLOETICHETTA,
  CONTROLLOTIPOFUNZIONE, IMAGEPATH, TABELLARICERCA, CAMPORICERCA, CAMPORITORNO, PREFISSORITORNO, VIEWER,
  TRANSFPEXA, ABILITASCANNERESTERNO, BUTTONCOLOR)
  VALUES (2, 'COMPLETO', 1, 'Articoli', 'SCAN', 'foto', 'ANAMAG', 'CODICE', 'DESCRIZIONE1', 'A-', 1, 1, 1, '#FF0000');
INSERT INTO VARNEKCONTROL (CODICESITUAZIONE, CONTROLLOCODICE, CONTROLLOATTIVI, CONTROLLOETICHETTA,
  TABELLARICERCA, CAMPORICERCA, CAMPORITORNO)
  VALUES (2, 'SENZAPREFISSO', 1, 'Clienti', 'CLIENTI', 'CODICE', 'RAGSOC');
INSERT INTO VARNEKCONTROL (CODICESITUAZIONE, CONTROLLOCODICE, CONTROLLOATTIVI, CONTROLLOETICHETTA,
  CONTROLLOTIPOFUNZIONE, TABELLARICERCA, CAMPORICERCA, PREFISSORITORNO, VIEWER, BUTTONCOLOR)
  VALUES (2, 'PARZIALE', 0, 'Parziale', 'SCAN', 'ANAMAG', 'CODICE', 'P-', 2, '#00FF00');
INSERT INTO VARNEKCONTROL (CODICESITUAZIONE, CONTROLLOCODICE, CONTROLLOATTIVI, CONTROLLOETICHETTA, IMAGEPATH)
  VALUES (2, 'VAI_BETA', 1, 'Vai a Beta', 'BETA SPA');
INSERT INTO VARNEKCONTROL (CODICESITUAZIONE, CONTROLLOCODICE, CONTROLLOATTIVI, CONTROLLOETICHETTA, IMAGEPATH)
  VALUES (2, 'SPENTO', 0, 'Spento', 'BETA SPA');
INSERT INTO VARNEKCONTROL (CODICESITUAZIONE, CONTROLLOCODICE, CONTROLLOATTIVI, CONTROLLOETICHETTA, IMAGEPATH)
  VALUES (2, 'SENZAETICHETTA', 1, NULL, 'BETA SPA');
INSERT INTO VARNEKCONTROL (CODICESITUAZIONE, CONTROLLOCODICE, CONTROLLOATTIVI, CONTROLLOETICHETTA, IMAGEPATH)
  VALUES (2, 'SENZADITTA', 1, 'Senza ditta', NULL);
INSERT INTO VARNEKCONTROL (CODICESITUAZIONE, CONTROLLOCODICE, CONTROLLOATTIVI, CONTROLLOETICHETTA, IMAGEPATH)
  VALUES (2, 'ESTRANEA', 1, 'Estranea', 'OMEGA');
INSERT INTO VARNEKCONTROL (CODICESITUAZIONE, CONTROLLOCODICE, CONTROLLOATTIVI, CONTROLLOETICHETTA, IMAGEPATH)
  VALUES (2, 'MINUSCOLA', 1, 'Minuscola', 'beta spa');
INSERT INTO VARNEKCONTROL (CODICESITUAZIONE, CONTROLLOCODICE, CONTROLLOATTIVI, CONTROLLOETICHETTA, IMAGEPATH)
  VALUES (2, 'INATTIVA', 1, 'Inattiva', 'GAMMA <INATTIVA>');
INSERT INTO VARNEKCONTROL (CODICESITUAZIONE, CONTROLLOCODICE, CONTROLLOATTIVI, CONTROLLOETICHETTA, IMAGEPATH)
  VALUES (2, 'IRRAGGIUNGIBILE', 1, 'Delta', 'DELTA');
)");
    // BUTTONCOLOR is dropped before the insert, whose column list leaves it out.
    RunSql(archive_c, R"(
ALTER TABLE VARNEKCONTROL DROP BUTTONCOLOR;
INSERT INTO VARNEKCONTROL (CODICESITUAZIONE, CONTROLLOCODICE, CONTROLLOATTIVI, CONTROLLOETICHETTA,
  TABELLARICERCA, CAMPORICERCA, CAMPORITORNO, VIEWER)
  VALUES (2, 'C1', 1, 'Senza colore', 'ANAMAG', 'CODICE', 'DESCRIZIONE1', 1);
)");
    // Start returns once the server answers, so every test can send at once.
    server_->Start();
  }
  // Resetting the pointer destroys the TestServer, which stops the process.
  static void TearDownTestSuite() { server_.reset(); }

  // The body is sent as the dump of an ordered_json, so its keys go out in the order written, with
  // the default Accept of application/json.
  static HttpReply Post(const std::string& path, const ordered_json& body) { return server_->Post(path, body.dump()); }
  static std::string StoredCompany(int user) {
    return QueryValue(server_->UserDatabase(), "SELECT DITTA FROM UTENTI WHERE CODICE = :CODICE", {{"CODICE", user}});
  }
  // The error object's message of a 500 answer.
  static void ExpectError500(const HttpReply& reply, const std::string& message_part) {
    EXPECT_EQ(reply.status, 500) << reply.body;
    const ordered_json body = OrderedJson(reply);
    // A non-JSON body has already failed the test in OrderedJson; the field checks are skipped.
    if (!body.is_object()) return;
    EXPECT_EQ(body.value("statuscode", 0), 500);
    // An empty message_part matches any message, which lets a caller require only the 500 status
    // and the error object.
    EXPECT_NE(body.value("message", "").find(message_part), std::string::npos) << reply.body;
  }

  // Static and inline so SetUpTestSuite and every test share the one server without a separate
  // definition.
  static inline std::unique_ptr<TestServer> server_;
};

TEST_F(UserRoutesTest, LoginMatchesTheNameWithoutCaseAndThePasswordExactly) {
  struct Case {
    std::string user;
    std::string password;
    const char* answer;
  };
  // Status is sent as text and UserId as a number; a failed login answers UserId 0 and an empty
  // company, except for the duplicate-name case below.
  const Case cases[] = {
      {"Mario", "Segreta", R"({"Status":"1","Messaggio":"","UserId":1,"Ditta":"ALFA SRL"})"},
      {"mario", "Segreta", R"({"Status":"1","Messaggio":"","UserId":1,"Ditta":"ALFA SRL"})"},
      {"MARIO", "Segreta", R"({"Status":"1","Messaggio":"","UserId":1,"Ditta":"ALFA SRL"})"},
      {"Mario", "segreta", R"({"Status":"0","Messaggio":"","UserId":0,"Ditta":""})"},
      {"Mario", "", R"({"Status":"0","Messaggio":"","UserId":0,"Ditta":""})"},
      {"Luigi", "Segreta", R"({"Status":"0","Messaggio":"","UserId":0,"Ditta":""})"},
      {"Mario' OR '1'='1", "' OR '1'='1", R"({"Status":"0","Messaggio":"","UserId":0,"Ditta":""})"},
      // Two users whose names differ only in case: not valid, yet the lowest code and the lowest company.
      {"Anna", "pw", R"({"Status":"0","Messaggio":"","UserId":3,"Ditta":"ALFA"})"},
      // Only a-z are upper-cased on the request's side; the database upper-cases the stored name fully.
      {"NICCOLÒ", "pw", R"({"Status":"1","Messaggio":"","UserId":6,"Ditta":"ALFA SRL"})"},
      {"niccolò", "pw", R"({"Status":"0","Messaggio":"","UserId":0,"Ditta":""})"},
      // Longer than the columns: nobody matches, no database failure.
      {"Mario", "Segreta-but-far-longer-than-the-eighty-characters-a-stored-password-column-can-hold",
       R"({"Status":"0","Messaggio":"","UserId":0,"Ditta":""})"},
      {"a-user-name-longer-than-twenty-characters", "Segreta",
       R"({"Status":"0","Messaggio":"","UserId":0,"Ditta":""})"},
      // Longer than any text parameter, or outside the database's character set: nobody matches either.
      {std::string(9000, 'm'), "Segreta", R"({"Status":"0","Messaggio":"","UserId":0,"Ditta":""})"},
      {"Mario", std::string(9000, 's'), R"({"Status":"0","Messaggio":"","UserId":0,"Ditta":""})"},
      {"Mario\u0416", "Segreta", R"({"Status":"0","Messaggio":"","UserId":0,"Ditta":""})"},
      {"Mario", "Segreta\u20ac\u0416", R"({"Status":"0","Messaggio":"","UserId":0,"Ditta":""})"},
  };
  for (const Case& c : cases) {
    // Both texts are cut to 40 characters so the 9000-character cases do not flood the trace.
    SCOPED_TRACE(c.user.substr(0, 40) + " / " + c.password.substr(0, 40));
    HttpReply reply = Post("/user/login", {{"Utente", c.user}, {"Password", c.password}});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.Header("Content-Type"), "application/json; charset=UTF-8");
    EXPECT_EQ(reply.body, c.answer);
  }
  // The route index's Accept rule applies to the new routes as well.
  EXPECT_EQ(server_->Post("/user/login", R"({"Utente":"Mario","Password":"Segreta"})", {{"Accept", "*/*"}}).status,
            200);
  EXPECT_EQ(server_->Post("/user/login", R"({"Utente":"Mario"})", {{"Accept", "text/html"}}).status, 404);
}

TEST_F(UserRoutesTest, CompanyListHasTheSectionsInTextOrderWithoutInactiveCompanies) {
  struct Case {
    ordered_json body;
    const char* answer;
  };
  // Only "UserId" names the user here: Utente and Ditta are ignored, and a body with "UtenteId"
  // alone reads as no user. GAMMA <INATTIVA> drops out while "epsilon <inattiva>" stays, so the
  // inactive mark is matched in capitals only.
  const Case cases[] = {
      {{{"UserId", 1}, {"Utente", "ignored"}, {"Ditta", "ignored"}},
       R"({"Status":"1","Messaggio":"","Ditte":["BETA SPA","ALFA SRL","DELTA","epsilon <inattiva>"]})"},
      {{{"UserId", 21}}, R"({"Status":"1","Messaggio":"","Ditte":[]})"},   // no PardoIni text
      {{{"UserId", 999}}, R"({"Status":"1","Messaggio":"","Ditte":[]})"},  // no such user
      {{{"UtenteId", 1}}, R"({"Status":"1","Messaggio":"","Ditte":[]})"},  // the code is read from "UserId"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.dump());
    HttpReply reply = Post("/user/ditte", c.body);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, c.answer);
  }
}

TEST_F(UserRoutesTest, ChooseCompanyStoresAnyCompanyAsGiven) {
  // The first company is not among user 40's sections, and it is still stored as given; the loop
  // then sets it back to ALFA SRL.
  for (const std::string company : {"NON DELL'UTENTE", "ALFA SRL"}) {
    SCOPED_TRACE(company);
    HttpReply reply = Post("/user/settaDitta", {{"UtenteId", 40}, {"Ditta", company}});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, R"({"Status":"1","Messaggio":""})");
    EXPECT_EQ(StoredCompany(40), company);
  }
  // An unknown user still gets Status "1", yet no row is created for it.
  EXPECT_EQ(Post("/user/settaDitta", {{"UtenteId", 999}, {"Ditta", "X"}}).body, R"({"Status":"1","Messaggio":""})");
  EXPECT_EQ(QueryValue(server_->UserDatabase(), "SELECT COUNT(*) FROM UTENTI WHERE CODICE = 999"), "0");
}

TEST_F(UserRoutesTest, ButtonCompanySwitchGoesOnlyToAConfiguredReachableCompanyOfTheUser) {
  struct Case {
    const char* button;
    const char* status;
    const char* message;
  };
  // -3 covers every row that is not found in situation 2 or has no label; -4 a row without a
  // company in IMAGEPATH; -5 a company name missing from the user's sections, compared with case;
  // -6 a company whose archive file does not exist.
  const Case refused[] = {
      {"SPENTO", "-3", "Impossibile procedere: etichetta senza diciture"},  // inactive row: not found
      {"SENZAETICHETTA", "-3", "Impossibile procedere: etichetta senza diciture"},
      {"NONESISTE", "-3", "Impossibile procedere: etichetta senza diciture"},
      {"S1", "-3", "Impossibile procedere: etichetta senza diciture"},  // another situation
      {"SENZADITTA", "-4", "Impossibile procedere: nome ditta non configurato in varnekcontrol"},
      {"ESTRANEA", "-5", "Impossibile procedere: nome ditta non configurato sull\u2019utente corrente"},
      {"MINUSCOLA", "-5", "Impossibile procedere: nome ditta non configurato sull\u2019utente corrente"},
      {"IRRAGGIUNGIBILE", "-6", "Impossibile procedere: ditta collegata a database non raggiungibile"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.button);
    HttpReply reply = Post("/user/qimDitta", {{"UtenteId", 2}, {"Ditta", "ALFA SRL"}, {"Pulsante", c.button}});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, ordered_json({{"Status", c.status}, {"Messaggio", c.message}}).dump());
    // After every refusal the stored company is left as it was.
    EXPECT_EQ(StoredCompany(2), "ALFA SRL");
  }

  // On success Messaggio carries the company switched to, and DITTA is updated to it.
  HttpReply reply = Post("/user/qimDitta", {{"UtenteId", 2}, {"Ditta", "ALFA SRL"}, {"Pulsante", "VAI_BETA"}});
  EXPECT_EQ(reply.body, R"({"Status":"1","Messaggio":"BETA SPA"})");
  EXPECT_EQ(StoredCompany(2), "BETA SPA");
  // The button's row is read from the archive of the request's company, whatever DITTA says now; a company
  // marked inactive is still one of the user's companies here.
  reply = Post("/user/qimDitta", {{"UtenteId", 2}, {"Ditta", "ALFA SRL"}, {"Pulsante", "INATTIVA"}});
  EXPECT_EQ(reply.body, R"({"Status":"1","Messaggio":"GAMMA <INATTIVA>"})");
  EXPECT_EQ(StoredCompany(2), "GAMMA <INATTIVA>");
}

TEST_F(UserRoutesTest, ButtonCompanySwitchAndButtonListFailWithoutAReachableArchive) {
  for (const char* path : {"/user/qimDitta", "/user/pulsanti"}) {
    SCOPED_TRACE(path);
    // NESSUNA is not among user 2's sections, so no archive is found. DELTA has a section but its
    // file is missing, so only the status and error object are checked. User 999 has no parameter
    // text at all.
    ExpectError500(Post(path, {{"UtenteId", 2}, {"Ditta", "NESSUNA"}, {"Pulsante", "VAI_BETA"}}), kArchiveMissing);
    ExpectError500(Post(path, {{"UtenteId", 2}, {"Ditta", "DELTA"}, {"Pulsante", "VAI_BETA"}}), "");
    ExpectError500(Post(path, {{"UtenteId", 999}, {"Ditta", "ALFA SRL"}}), kArchiveMissing);
  }
  // The server must go on serving after those 500 answers.
  EXPECT_EQ(Post("/user/pulsanti", {{"UtenteId", 10}, {"Ditta", "ALFA SRL"}}).status, 200);  // still serving
}

TEST_F(UserRoutesTest, ButtonListHasEveryRowOfTheUsersSituation) {
  HttpReply reply = Post("/user/pulsanti", {{"UtenteId", 2}, {"Ditta", "ALFA SRL"}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  const ordered_json body = OrderedJson(reply);
  EXPECT_EQ(body["Status"], "1");
  EXPECT_EQ(body["Messaggio"], "");
  // Buttons are keyed by code, so their order in the answer does not matter.
  std::map<std::string, ordered_json> by_code;
  for (const ordered_json& button : body["Pulsanti"]) by_code[button["ControlloCodice"]] = button;
  // The eleven rows of situation 2 come back whatever their ControlloAttivo or label.
  EXPECT_EQ(by_code.size(), 11u);  // inactive rows included, situation 1 excluded
  EXPECT_FALSE(by_code.contains("S1"));

  // The key order of each button is fixed, as the whole dump is compared.
  EXPECT_EQ(by_code["COMPLETO"].dump(),
            R"({"ControlloCodice":"COMPLETO","ControlloAttivo":1,"ControlloEtichetta":"Articoli",)"
            R"("ControlloTipoFunzione":"SCAN","ControlloColore":"#FF0000","TabellaRicerca":"ANAMAG",)"
            R"("CampoRicerca":"CODICE","CampoRitorno":"DESCRIZIONE1","PrefissoRitorno":"A-","Viewer":1,)"
            R"("TransfPexa":1,"AbilitaScannerEsterno":1})");
  // The lookup keys only when table, key and result are all set; the prefix may be empty.
  EXPECT_EQ(by_code["PARZIALE"].dump(),
            R"({"ControlloCodice":"PARZIALE","ControlloAttivo":0,"ControlloEtichetta":"Parziale",)"
            R"("ControlloTipoFunzione":"SCAN","ControlloColore":"#00FF00","TabellaRicerca":"",)"
            R"("CampoRicerca":"","CampoRitorno":"","PrefissoRitorno":"","Viewer":2,)"
            R"("TransfPexa":0,"AbilitaScannerEsterno":0})");
  // SENZAPREFISSO has table, key and result with a NULL prefix: the lookup stays and the prefix
  // reads "".
  const ordered_json& without_prefix = by_code["SENZAPREFISSO"];
  EXPECT_EQ((std::vector<std::string>{without_prefix["TabellaRicerca"], without_prefix["CampoRicerca"],
                                      without_prefix["CampoRitorno"], without_prefix["PrefissoRitorno"]}),
            (std::vector<std::string>{"CLIENTI", "CODICE", "RAGSOC", ""}));
}

TEST_F(UserRoutesTest, ButtonsOfASituationCodeThatIsNotAPositiveNumberAreThoseOfSituationOne) {
  struct Case {
    int user;
    std::vector<std::string> codes;
  };
  // INFO2 values that are not a positive number fall back to situation 1. A positive number is
  // used even when, as with 9, it has no rows, and the list is then empty.
  const Case cases[] = {
      {10, {"S1"}},  // "0"
      {11, {"S1"}},  // ""
      {12, {"S1"}},  // "abc"
      {13, {"S1"}},  // NULL
      {14, {}},      // "9": a situation without rows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    HttpReply reply = Post("/user/pulsanti", {{"UtenteId", c.user}, {"Ditta", "ALFA SRL"}});
    ASSERT_EQ(reply.status, 200) << reply.body;
    const ordered_json body = OrderedJson(reply);
    EXPECT_EQ(body["Status"], "1");
    std::vector<std::string> codes;
    for (const ordered_json& button : body["Pulsanti"]) codes.push_back(button["ControlloCodice"]);
    EXPECT_EQ(codes, c.codes);
  }
  // The company switch reads the same situation: situation 1 has no VAI_BETA.
  HttpReply change = Post("/user/qimDitta", {{"UtenteId", 10}, {"Ditta", "ALFA SRL"}, {"Pulsante", "VAI_BETA"}});
  // User 10's fallback to situation 1, which has no VAI_BETA row, makes the switch answer "not
  // found".
  EXPECT_EQ(change.Json()["Status"], "-3");
}

TEST_F(UserRoutesTest, ButtonsWithoutTheColourColumnLeaveTheColourEmpty) {
  // User 30's only company is SENZACOLORE, whose archive lacks BUTTONCOLOR.
  HttpReply reply = Post("/user/pulsanti", {{"UtenteId", 30}, {"Ditta", "SENZACOLORE"}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  // The colour reads "", and so do the NULL function type and prefix, while the unset flags read
  // 0.
  EXPECT_EQ(reply.body, R"({"Status":"1","Messaggio":"","Pulsanti":[{"ControlloCodice":"C1","ControlloAttivo":1,)"
                        R"("ControlloEtichetta":"Senza colore","ControlloTipoFunzione":"","ControlloColore":"",)"
                        R"("TabellaRicerca":"ANAMAG","CampoRicerca":"CODICE","CampoRitorno":"DESCRIZIONE1",)"
                        R"("PrefissoRitorno":"","Viewer":1,"TransfPexa":0,"AbilitaScannerEsterno":0}]})");
}

using ScreenText = std::tuple<std::string, int, std::string>;

// Turns each text entry into a (component, language, text) tuple and sorts them, so the comparison
// ignores the answer's order.
std::vector<ScreenText> ScreenTextsOf(const ordered_json& languages) {
  std::vector<ScreenText> texts;
  for (const ordered_json& t : languages) texts.emplace_back(t["ComponentName"], t["CodiceLingua"], t["Testo"]);
  std::sort(texts.begin(), texts.end());
  return texts;
}

TEST_F(UserRoutesTest, ScreenTextsAreAllThoseOfTheRequestedSituationWhenTheUserHasALanguage) {
  const std::vector<ScreenText> all = {
      {"btnOk", 1, "Conferma"}, {"btnOk", 2, "Confirm"}, {"btnOk", 3, "Bestätigen"}, {"lblTitolo", 1, "Titolo"}};
  struct Case {
    int user;
    int language1, language2;
    std::vector<ScreenText> texts;
  };
  // User 20 has only LINGUA2 and still gets every text of the situation in all languages. User 21
  // has no language and the unknown user 999 reads as none: both get no texts and zeros.
  const Case cases[] = {
      {1, 1, 2, all},  // situation 3 of the request, not the user's INFO2 (2)
      {20, 0, 3, all},
      {21, 0, 0, {}},
      {999, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    HttpReply reply =
        Post("/user/lingue", {{"UtenteId", c.user}, {"Ditta", "ALFA SRL"}, {"Progetto", 7}, {"Situazione", 3}});
    ASSERT_EQ(reply.status, 200) << reply.body;
    const ordered_json body = OrderedJson(reply);
    std::vector<std::string> keys;
    for (const auto& item : body.items()) keys.push_back(item.key());
    // The answer's keys come in exactly this order, checked by walking items() of the
    // ordered_json.
    EXPECT_EQ(keys, (std::vector<std::string>{"Lingue", "Lingua1", "Lingua2"}));
    EXPECT_EQ(body["Lingua1"], c.language1);
    EXPECT_EQ(body["Lingua2"], c.language2);
    EXPECT_EQ(ScreenTextsOf(body["Lingue"]), c.texts);
  }
}

// Settings are read afresh by every request: without the file the user routes answer their fallbacks.
TEST_F(UserRoutesTest, WithoutTheParameterFileTheRoutesAnswerTheirFallbacksOrFail) {
  const std::filesystem::path ini = server_->Folder() / "ParametriVarnek.ini";
  const std::filesystem::path aside = server_->Folder() / "ParametriVarnek.ini.aside";
  // The ini is moved aside while the server runs; each request looks for it anew.
  std::filesystem::rename(ini, aside);
  // The destructor moves the file back when the test's scope ends, so later tests of the suite
  // find it again.
  struct Restore {
    std::filesystem::path from, to;
    ~Restore() { std::filesystem::rename(from, to); }
  } restore{aside, ini};

  // Without the ini, login fails, the company list is empty and settaDitta answers -1 without
  // storing.
  EXPECT_EQ(Post("/user/login", {{"Utente", "Mario"}, {"Password", "Segreta"}}).body,
            R"({"Status":"0","Messaggio":"","UserId":0,"Ditta":""})");
  EXPECT_EQ(Post("/user/ditte", {{"UserId", 1}}).body, R"({"Status":"1","Messaggio":"","Ditte":[]})");
  EXPECT_EQ(Post("/user/settaDitta", {{"UtenteId", 40}, {"Ditta", "X"}}).body, R"({"Status":"-1","Messaggio":""})");
  EXPECT_NE(StoredCompany(40), "X");
  // Languages fail with a message naming the ini, the button routes with the missing-archive
  // message.
  ExpectError500(Post("/user/lingue", {{"UtenteId", 1}, {"Progetto", 7}, {"Situazione", 3}}),
                 "ParametriVarnek.ini\" non trovato");
  ExpectError500(Post("/user/pulsanti", {{"UtenteId", 2}, {"Ditta", "ALFA SRL"}}), kArchiveMissing);
  ExpectError500(Post("/user/qimDitta", {{"UtenteId", 2}, {"Ditta", "ALFA SRL"}, {"Pulsante", "VAI_BETA"}}),
                 kArchiveMissing);
}

// A user database whose UTENTI lacks the optional language columns.
class UserRoutesWithoutLanguageColumnsTest : public testing::Test {
 protected:
  // This suite has its own server, so dropping LINGUA1 and LINGUA2 does not reach the shared one.
  // Its user database exists once the TestServer is built, and is altered before Start.
  void SetUp() override {
    RunSql(server_.UserDatabase(), R"(
ALTER TABLE UTENTI DROP LINGUA1, DROP LINGUA2;
INSERT INTO UTENTI (CODICE, NOMEUTENTE) VALUES (1, 'Mario');
INSERT INTO LINGUECOMPONENT VALUES ('btnOk', 1, 'Conferma', 7, 3);
)");
    server_.Start();
  }
  TestServer server_;
};

TEST_F(UserRoutesWithoutLanguageColumnsTest, ScreenTextsAreEmpty) {
  HttpReply reply = server_.Post("/user/lingue", R"({"UtenteId":1,"Progetto":7,"Situazione":3})");
  EXPECT_EQ(reply.status, 200);
  // The texts are empty and both languages 0 even though a text of project 7, situation 3 exists.
  EXPECT_EQ(reply.body, R"({"Lingue":[],"Lingua1":0,"Lingua2":0})");
}

}  // namespace
}  // namespace varnek::users
