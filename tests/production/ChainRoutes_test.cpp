// "/QimData/Chiusura/..." and "/QimData/Riapertura/..." in process, relays played on 127.0.0.1;
// and the operator's chains as every production route and attendance see them, whatever the button.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/CompanyServer.h"
#include "support/FakeHttpService.h"

namespace varnek::production {
namespace {

using test::CompanyServer;
using test::FakeHttpService;
using Rows = std::vector<std::vector<std::string>>;

// Suite-wide fixture: one company server and one fake relay serve every test, and state persists
// between tests. Each test therefore uses its own operator codes (40 to 45, then 60 upward) so
// that their VARNEKLOG rows never mix.
class ChainRoutesTest : public testing::Test {
 protected:
  // Sets up four relay machines for the Flag1 test. Machines 7 and 10 point at the fake relay.
  // Machine 8 points at a port from FreePort, which the test expects to be unreachable. Machine 9
  // has the relay flag at 0. A CHECK constraint then refuses machine 10's closing rows. Together
  // they cover a switched relay, an unreachable relay, no relay and a failed commit.
  static void SetUpTestSuite() {
    company_ = std::make_unique<CompanyServer>();
    relay_ = std::make_unique<FakeHttpService>();
    // Any call to the relay gets a 200 with a small JSON body, so tests only count and inspect the
    // recorded requests.
    relay_->SetDefaultReply({200, R"({"was_on":true})", "application/json", {}});
    company_->AddButton(1, "GREN", 8);
    company_->AddControl(1, "PRESENZE", "PRESENZE", "");
    // Customer C1, order 2 with series G-7, and its row 3 are what the GREN listing decodes into
    // "Rossi Spa" and "Flangia".
    company_->ExecArchive("INSERT INTO CLIENTI (CODICE, RAGSOC) VALUES ('C1', 'Rossi Spa')");
    company_->ExecArchive("INSERT INTO ORDC (ID, CODICECLIENTE, SERDOC) VALUES (2, 'C1', 'G-7')");
    company_->ExecArchive("INSERT INTO RIGHEORDC (CODICEDOCUMENTO, NRIGA, DESCRIZIONE) VALUES (2, 3, 'Flangia')");
    const std::string relay = "127.0.0.1:" + std::to_string(relay_->Port());
    const std::string dead = "127.0.0.1:" + std::to_string(test::FreePort());
    // Each tuple is machine code, relay activation flag and relay address, bound to the named
    // parameters of the insert.
    for (auto [code, active, url] : {std::tuple{7, 1, relay}, {8, 1, dead}, {9, 0, relay}, {10, 1, relay}})
      company_->ExecArchive(
          "INSERT INTO RET_MACCHINARI (CODICE, ATTIVASHELLYSUSTARTLAV, SHELLY_URL) VALUES (:CODICE, :ATTIVA, :URL)",
          {{"CODICE", code}, {"ATTIVA", active}, {"URL", url}});
    // The archive refuses the closing rows of machine 10.
    company_->ExecArchive(
        "ALTER TABLE VARNEKLOG ADD CONSTRAINT NO_CHIUSURA_10 CHECK "
        "(NOT (DATOINPUT = 'MACC010' AND TIPO_CATENA = 'CHIUSURA'))");
    // The server starts only after every archive row and the constraint are in place.
    company_->Server().Start();
  }
  static void TearDownTestSuite() {
    company_.reset();
    relay_.reset();
  }

  // Creates an operator and writes the optional data-input mode and chain-correlation parameters
  // to TABPARDO. An empty value writes no row, so the parameter stays absent.
  static void AddOperator(int code, const std::string& name, const std::string& mode = "",
                          const std::string& correlation = "") {
    company_->AddUser(code, name, "");
    // PROGRESSIVO counts up only for rows actually written. With both values set they get 2 and 3;
    // with only a correlation it gets 2.
    int order = 2;
    for (auto [parameter, value] : {std::pair{"qimdatamodo", mode}, {"qimcorrelazionecatene", correlation}})
      if (!value.empty())
        test::ExecSql(company_->Server().UserDatabase(),
                      "INSERT INTO TABPARDO (UTENTE, INTESTAZIONE, PARAMETRO, VALORE, PROGRESSIVO) "
                      "VALUES (:UTENTE, :DITTA, :PARAMETRO, :VALORE, :ORDINE)",
                      {{"UTENTE", code},
                       {"DITTA", CompanyServer::kCompany},
                       {"PARAMETRO", std::string(parameter)},
                       {"VALORE", value},
                       {"ORDINE", order++}});
  }

  // Adds operator and company to any body and posts under /QimData. A non-200 status is recorded
  // as a failure, but the body is still parsed, so callers can compare the JSON answer.
  static nlohmann::json Post(const std::string& route, int user, nlohmann::json extra = nlohmann::json::object()) {
    extra["UtenteId"] = user;
    extra["Ditta"] = CompanyServer::kCompany;
    test::HttpReply reply = company_->Server().Post("/QimData" + route, extra.dump());
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.Json();
  }

  static nlohmann::json Scan(int user, const std::string& text, const std::string& button = "") {
    // An empty button is sent as an empty ControlloCodice, not left out.
    return Post("/InputDato", user, {{"Dato", text}, {"ControlloCodice", button}});
  }

  static nlohmann::json Close(int user, int chain, int flag1, const std::string& button = "") {
    // With Flag1 set to 1 the closing also switches off the chain's machine relay, as the Flag1
    // test checks through the recorded relay calls.
    return Post("/Chiusura/ChiudiCatena", user, {{"Id", chain}, {"Flag1", flag1}, {"ControlloCodice", button}});
  }

  static nlohmann::json Reopen(int user, int chain, const std::string& button = "") {
    return Post("/Riapertura/ApriCatena", user, {{"Id", chain}, {"ControlloCodice", button}});
  }

  static nlohmann::json OpenChains(int user, const std::string& button = "") {
    return Post("/Chiusura/GetCateneAperte", user, {{"ControlloCodice", button}});
  }

  // Finds the user's newest chain of the given kind holding this text, using MAX of ID_CATENA. If
  // nothing matches, MAX yields NULL, read back as an empty string. std::stoi then throws, and the
  // test stops there.
  static int ChainOf(int user, const std::string& text, const std::string& kind) {
    const Rows rows = company_->Rows(
        "SELECT MAX(ID_CATENA) FROM VARNEKLOG WHERE USER_AUTENTICAZ = :U AND DATOINPUT = :T AND TIPO_CATENA = :K",
        {{"U", user}, {"T", text}, {"K", kind}});
    return std::stoi(rows.at(0).at(0));
  }

  static nlohmann::json Answer(const std::string& status, const std::string& message) {
    // The reply shape of the chain routes. Empty status and message mean success; "0" with a
    // message is a refusal.
    return {{"Status", status}, {"Messaggio", message}};
  }

  static nlohmann::json ScanAnswer(const std::string& status, const std::string& message) {
    // Scan replies also carry Ricerca, false unless the app is told to look the text up.
    return {{"Status", status}, {"Messaggio", message}, {"Ricerca", false}};
  }

  static inline std::unique_ptr<CompanyServer> company_;
  static inline std::unique_ptr<FakeHttpService> relay_;
};

TEST_F(ChainRoutesTest, AnOpenChainIsListedClosedFromTheListAndThenNoLongerListed) {
  AddOperator(40, "mario");
  // With no parameters the operator name becomes DATO1, so "100" then "A" complete a three-reading
  // opening chain: mario, 100, A.
  Scan(40, "100");
  Scan(40, "A");
  const int opening = ChainOf(40, "A", "APERTURA");
  const nlohmann::json listed = OpenChains(40);
  ASSERT_EQ(listed["Catene"].size(), 1u) << listed;
  const nlohmann::json& chain = listed["Catene"][0];
  EXPECT_EQ(chain["Id"], opening);
  EXPECT_EQ(chain["Dato2"], "100");
  EXPECT_EQ(chain["Dato3"], "A");
  // DataOra must be ISO 8601 with milliseconds and either Z or a numeric offset.
  EXPECT_TRUE(std::regex_match(chain["DataOra"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d))")))
      << chain;
  EXPECT_EQ(chain["Decodifica1"], "");
  // False here with no mode parameter and the default button. The Flag1 test, in extra mode under
  // GREN, sees it true.
  EXPECT_EQ(listed["OpzioneFlag1"], false);

  // Closing writes a CHIUSURA chain that copies the three opening readings, each linked back to
  // the opening by ID_CATENA_COLL, with FLAG1 and message empty.
  EXPECT_EQ(Close(40, opening, 0), Answer("", ""));
  const int closing = ChainOf(40, "A", "CHIUSURA");
  EXPECT_EQ(company_->Rows("SELECT DATOINPUT, CLASS_IN_CATENA, STATUS, ID_CATENA_COLL, FLAG1, MESSAGGIO FROM VARNEKLOG "
                           "WHERE ID_CATENA = :C ORDER BY ID",
                           {{"C", closing}}),
            (Rows{{"mario", "DATO1", "CONFERMATO", std::to_string(opening), "", ""},
                  {"100", "DATO2", "CONFERMATO", std::to_string(opening), "", ""},
                  {"A", "DATO3", "CONFERMATO", std::to_string(opening), "", ""}}));
  // DISTINCT returning one row proves every opening row now points at that same closing chain.
  EXPECT_EQ(company_->Rows("SELECT DISTINCT ID_CATENA_COLL FROM VARNEKLOG WHERE ID_CATENA = :C", {{"C", opening}}),
            Rows{{std::to_string(closing)}});
  EXPECT_EQ(OpenChains(40)["Catene"], nlohmann::json::array());

  // Only an open chain of the caller is closed.
  AddOperator(41, "anna");
  Scan(41, "200");
  Scan(41, "B");
  // anna's chain is open but not mario's, so it exercises the ownership refusal.
  const int others = ChainOf(41, "B", "APERTURA");
  struct Case {
    int chain;
    std::string message;
  };
  // One refusal per rule, in the order the code checks them: already closed, a closing rather than
  // an opening, another operator's chain, an id not in the archive.
  const Case refusals[] = {
      {opening, "La catena ID " + std::to_string(opening) + " è già chiusa"},
      {closing, "La catena ID " + std::to_string(closing) + " non è una catena di apertura"},
      {others, "La catena ID " + std::to_string(others) + " non è tra le catene aperte dell'operatore"},
      {999999, "Catena ID 999999 non trovata in archivio"},
  };
  for (const Case& c : refusals) EXPECT_EQ(Close(40, c.chain, 0), Answer("0", c.message));
  // Still three rows, the opening's, linked to the first closing. A refused attempt that had
  // closed the opening again would have relinked them to a newer chain.
  EXPECT_EQ(company_->Rows("SELECT COUNT(*) FROM VARNEKLOG WHERE ID_CATENA_COLL = :C", {{"C", closing}}), Rows{{"3"}});
}

TEST_F(ChainRoutesTest, ClosingWithFlag1SwitchesOffTheMachineOnceTheClosingIsCommitted) {
  // Extra mode lets one operator keep all four machine chains open at once.
  AddOperator(42, "piero", "extra");
  for (const char* machine : {"MACC007", "MACC008", "MACC009", "MACC010"}) {
    // Each pass builds one chain of four readings under GREN: order G-7, a machine, then G-7_3 as
    // DATO4.
    Scan(42, "G-7", "GREN");
    EXPECT_EQ(Scan(42, machine, "GREN")["Status"], "3");  // a machine recognised
    EXPECT_EQ(Scan(42, "G-7_3", "GREN"), ScanAnswer("1", "DATO4 G-7_3 riconosciuto"));
  }
  const nlohmann::json listed = OpenChains(42, "GREN");
  EXPECT_EQ(listed["OpzioneFlag1"], true);
  ASSERT_EQ(listed["Catene"].size(), 4u) << listed;
  for (const auto& chain : listed["Catene"]) {
    EXPECT_EQ(chain["Dato2"], "G-7");
    EXPECT_EQ(chain["Decodifica1"], "Rossi Spa");
    EXPECT_EQ(chain["Decodifica2"], "Flangia");
  }

  // Relay calls are counted before and after each closing, so a closing that must not switch
  // anything leaves the count unchanged.
  auto relay_calls = [] { return relay_->Requests().size(); };
  size_t before = relay_calls();
  EXPECT_EQ(Close(42, ChainOf(42, "MACC007", "APERTURA"), 1, "GREN"), Answer("", ""));
  ASSERT_EQ(relay_calls(), before + 1);
  EXPECT_EQ(relay_->Requests().back().path, "/rpc/Switch.Set");
  // The switch-off is one Switch.Set request with id=0 and on=false in the query.
  EXPECT_EQ(relay_->Requests().back().query, (test::RecordedQuery{{"id", "0"}, {"on", "false"}}));

  // A relay that does not answer: the chain is closed all the same, with a warning.
  const int unreachable = ChainOf(42, "MACC008", "APERTURA");
  // Status "2" means closed with a warning. The message starts with the fixed text, followed by
  // the connection error.
  const nlohmann::json warned = Close(42, unreachable, 1, "GREN");
  EXPECT_EQ(warned["Status"], "2");
  EXPECT_EQ(
      warned["Messaggio"].get<std::string>().rfind("L'interruttore Shelly non è stato spento\r\nConnessione a", 0), 0u)
      << warned;
  // All four rows of the opening are linked, proving the closing was committed even though the
  // relay failed.
  EXPECT_EQ(company_->Rows("SELECT COUNT(*) FROM VARNEKLOG WHERE ID_CATENA = :C AND ID_CATENA_COLL IS NOT NULL",
                           {{"C", unreachable}}),
            Rows{{"4"}});

  before = relay_calls();
  // Machine 9's relay flag is 0, so closing it calls no relay.
  EXPECT_EQ(Close(42, ChainOf(42, "MACC009", "APERTURA"), 1, "GREN"), Answer("", ""));  // machine without relay
  // A closing that fails leaves the machine running and the chain open.
  const int refused = ChainOf(42, "MACC010", "APERTURA");
  // The CHECK constraint rejects machine 10's CHIUSURA rows, so the closing fails with status "0".
  const nlohmann::json failed = Close(42, refused, 1, "GREN");
  EXPECT_EQ(failed["Status"], "0");
  EXPECT_EQ(
      failed["Messaggio"].get<std::string>().rfind("Errore durante la composizione della catena di chiusura\r\n", 0),
      0u)
      << failed;
  // Unchanged across machines 9 and 10. The failed closing of 10 never reached the relay, because
  // switching happens only after a committed closing.
  EXPECT_EQ(relay_calls(), before);
  // Only machine 10's chain stays open. The unreachable-relay chain of machine 8 was closed.
  const nlohmann::json left = OpenChains(42, "GREN")["Catene"];
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]["Id"], refused);
}

TEST_F(ChainRoutesTest, OnlyTheCallersClosedChainsAreListedAndReopened) {
  AddOperator(43, "carla");
  std::vector<int> closings;
  // Each pass scans "100" and the working text twice: the first pair opens a chain and the repeat
  // closes it. That gives three closings, for A, B, A, oldest first.
  for (const char* working : {"A", "B", "A"}) {
    for (int round = 0; round < 2; ++round) {
      Scan(43, "100");
      Scan(43, working);
    }
    closings.push_back(ChainOf(43, working, "CHIUSURA"));
  }
  // NumeroElementi 2 limits the answer to the two newest closed chains, newest first.
  const nlohmann::json listed = Post("/Riapertura/GetCateneChiuse", 43, {{"NumeroElementi", 2}});
  ASSERT_EQ(listed["Catene"].size(), 2u) << listed;
  const nlohmann::json& newest = listed["Catene"][0];
  EXPECT_EQ(newest["Id"], closings[2]);
  EXPECT_EQ(newest["Dato2"], "100");
  EXPECT_EQ(newest["Dato3"], "A");
  // A three-reading chain has no Dato4. Text1 and Text2 repeat its second and third readings.
  EXPECT_EQ(newest["Dato4"], "");
  EXPECT_EQ(newest["Text1"], "100");
  EXPECT_EQ(newest["Text2"], "A");
  EXPECT_FALSE(newest["DataOra"].get<std::string>().empty());
  // A negative count gives an empty list rather than an error.
  EXPECT_EQ(Post("/Riapertura/GetCateneChiuse", 43, {{"NumeroElementi", -1}})["Catene"], nlohmann::json::array());

  AddOperator(44, "dino");
  Scan(44, "100");
  Scan(44, "B");
  Scan(44, "100");
  Scan(44, "B");
  // dino's closing is another operator's; carla's B opening is an opening rather than a closing.
  // Both get the same refusal.
  const int others = ChainOf(44, "B", "CHIUSURA");
  const int opening = ChainOf(43, "B", "APERTURA");
  for (int refused : {others, opening})
    EXPECT_EQ(Reopen(43, refused),
              Answer("0", "La catena ID " + std::to_string(refused) + " non è tra le catene chiuse dell'operatore"));

  // Reopening carla's B closing writes a new confirmed APERTURA chain with its own id, holding the
  // same three readings and no link.
  EXPECT_EQ(Reopen(43, closings[1]), Answer("", ""));
  const int reopened = ChainOf(43, "B", "APERTURA");
  EXPECT_NE(reopened, opening);
  EXPECT_EQ(company_->Rows("SELECT DATOINPUT, STATUS, TIPO_CATENA, ID_CATENA_COLL FROM VARNEKLOG WHERE ID_CATENA = :C "
                           "ORDER BY ID",
                           {{"C", reopened}}),
            (Rows{{"carla", "CONFERMATO", "APERTURA", ""},
                  {"100", "CONFERMATO", "APERTURA", ""},
                  {"B", "CONFERMATO", "APERTURA", ""}}));
  // Without extra mode one open chain is allowed, so a second reopening is refused while the
  // reopened chain is open.
  EXPECT_EQ(Reopen(43, closings[0]),
            Answer("0", "C'è già una catena aperta. Prima di aprirne un'altra, è necessario chiudere quella in corso"));
  // The reopened chain is closed like any other.
  EXPECT_EQ(Scan(43, "APERTURAQIMDATAFORM"), ScanAnswer("1", "Attesa rilevazione chiusura"));
}

TEST_F(ChainRoutesTest, EveryChainRouteRefusesChainsCorrelatedByDato1) {
  // Correlation by dato1 is set, which every chain route refuses whatever Id the body carries.
  AddOperator(45, "dora", "", "dato1");
  const std::string message =
      "La tipologia corrente di correlazione catene non consente l'utilizzo di questa funzione\r\n"
      "(Lo user deve essere configurato con qimcorrelazionecatene=user)";
  for (const char* route : {"/Chiusura/GetCateneAperte", "/Chiusura/ChiudiCatena", "/Riapertura/GetCateneChiuse",
                            "/Riapertura/ApriCatena"}) {
    SCOPED_TRACE(route);
    const nlohmann::json answer = Post(route, 45, {{"Id", 1}});
    EXPECT_EQ(answer["Status"], "0");
    EXPECT_EQ(answer["Messaggio"], message);
  }
}

// A chain is the operator's whatever the button it was opened under: every production route sees it under any
// other button, while a shift scan closes only a shift of its own button.
TEST_F(ChainRoutesTest, OpenChainsBelongToTheOperatorWhateverTheButton) {
  // Posts an attendance reading under PRESENZE with the operator's name as barcode. It serves both
  // as the "turno" opener and as the "turno successivo" probe.
  const auto badge = [](int user, const std::string& barcode) {
    const nlohmann::json body = {
        {"UtenteId", user}, {"Ditta", CompanyServer::kCompany}, {"ControlloCodice", "PRESENZE"}, {"Barcode", barcode}};
    return company_->Server().Post("/QimPresenze/InputOperatore", body.dump()).Json();
  };
  // Stops at the first refused scan and returns that answer; otherwise it returns the last answer.
  const auto scan_all = [](int user, const std::vector<std::string>& texts, const std::string& button) {
    nlohmann::json answer;
    for (const std::string& text : texts)
      if ((answer = Scan(user, text, button))["Status"] == "0") break;
    return answer;
  };
  // Describes the chain and the user together. "chiusa" means no row of the chain is left
  // unlinked, "aperta" otherwise. This is followed by how many confirmed, unlinked opening chains
  // the user has, e.g. "aperta, aperte 2".
  const auto state = [](int user, int chain) {
    const Rows linked = company_->Rows("SELECT COUNT(*) FROM VARNEKLOG WHERE ID_CATENA = :C AND ID_CATENA_COLL IS NULL",
                                       {{"C", chain}});
    const Rows open = company_->Rows(
        "SELECT COUNT(DISTINCT ID_CATENA) FROM VARNEKLOG WHERE USER_AUTENTICAZ = :U AND STATUS = 'CONFERMATO' "
        "AND TIPO_CATENA = 'APERTURA' AND ID_CATENA_COLL IS NULL",
        {{"U", user}});
    return std::string(linked.at(0).at(0) == "0" ? "chiusa" : "aperta") + ", aperte " + open.at(0).at(0);
  };

  // How a chain gets opened, and the readings and other button that should reach it from a
  // different route.
  struct Opener {
    std::string name;
    std::function<void(int user, const std::string& operator_name)> open;
    std::string chain_text;  // a reading of the chain it opens, for finding it
    std::string other_button;
    std::vector<std::string> closing_scans;  // the chain's sequence, scanned under the other button
  };
  // The job readings of the GREN openers: order G-7, machine 9, then row reading G-7_3.
  const std::vector<std::string> job_row = {"G-7", "MACC009", "G-7_3"};
  // Four ways to open a chain: the QimR ApriCatena route, job scans under GREN, plain scans under
  // BASE, and an attendance badge. The badge chain has no chain_text and is found by the
  // operator's name.
  const Opener openers[] = {
      {"ApriCatena",
       [](int user, const std::string&) {
         const nlohmann::json body = {
             {"UtenteId", user}, {"Ditta", CompanyServer::kCompany}, {"SerDoc", "G-7"}, {"Macchina", 9}, {"NRiga", 3}};
         EXPECT_EQ(company_->Server().Post("/QimR/ApriCatena", body.dump()).Json()["Status"], "1");
       },
       "G-7_3", "GREN", job_row},
      {"regola 8", [&](int user, const std::string&) { scan_all(user, job_row, "GREN"); }, "G-7_3", "GREN2", job_row},
      {"regola 0",
       [&](int user, const std::string&) {
         // This opener's other_button is empty, so its probes run under the default button.
         scan_all(user, {"100", "A"}, "BASE");
       },
       "A",
       "",
       {"100", "A"}},
      {"turno", [&](int user, const std::string& operator_name) { badge(user, operator_name); }, "", "", {"100", "A"}},
  };

  using Probe = std::function<std::string(const Opener&, int user, const std::string& operator_name, int chain)>;
  // Six probes, each run on a fresh operator whose only open chain is the one just opened.
  const std::pair<std::string, Probe> probes[] = {
      {"chiusura con le letture",
       [&](const Opener& opener, int user, const std::string&, int chain) {
         const nlohmann::json last = scan_all(user, opener.closing_scans, opener.other_button);
         return last["Status"].get<std::string>() + " " + last["Messaggio"].get<std::string>() + " | " +
                state(user, chain);
       }},
      {"elenco catene aperte",
       [&](const Opener& opener, int user, const std::string&, int chain) {
         const nlohmann::json listed = OpenChains(user, opener.other_button)["Catene"];
         return listed.size() == 1 && listed[0]["Id"] == chain ? std::string("elencata") : listed.dump();
       }},
      {"chiusura da elenco",
       [&](const Opener& opener, int user, const std::string&, int chain) {
         const nlohmann::json answer = Close(user, chain, 0, opener.other_button);
         return answer["Status"].get<std::string>() + "/" + answer["Messaggio"].get<std::string>() + " | " +
                state(user, chain);
       }},
      {"riapertura",
       [&](const Opener& opener, int user, const std::string&, int) {
         // Inserts a ready closed chain for the user under the placeholder text CHIUSA, then asks
         // to reopen it. Since the opener's chain is open, the reopening is refused whatever the
         // button.
         company_->ExecArchive(
             "INSERT INTO VARNEKLOG (ID, DATAORA, USER_AUTENTICAZ, DATOINPUT, STATUS, CLASS_IN_CATENA, ID_CATENA, "
             "TIPO_CATENA, ID_CATENA_COLL) VALUES (GEN_ID(VARNEKLOG_ID, 1), CURRENT_TIMESTAMP, :U, 'CHIUSA', "
             "'CONFERMATO', 'DATO1', GEN_ID(VARNEKLOG_IDCATENA, 1), 'CHIUSURA', 1)",
             {{"U", user}});
         const nlohmann::json answer = Reopen(user, ChainOf(user, "CHIUSA", "CHIUSURA"), opener.other_button);
         return answer["Status"].get<std::string>() + " " + answer["Messaggio"].get<std::string>();
       }},
      {"CheckCatena",
       [&](const Opener&, int user, const std::string& operator_name, int chain) {
         std::string seen;
         // Runs the first two job readings under GREN2, then CheckCatena for the operator name. On
         // a check success, the third reading is scanned so state can show what it did.
         const nlohmann::json scanned = scan_all(user, {"G-7", "MACC009"}, "GREN2");
         if (scanned["Status"] == "0") seen = "lettura: " + scanned["Messaggio"].get<std::string>() + "; ";
         const nlohmann::json check = Post("/RettLav/CheckCatena", user, {{"NomeUtente", operator_name}});
         if (check["Status"] != "1") return seen + "verifica: " + check["Messaggio"].get<std::string>();
         seen += "Chiusura " + check["Chiusura"].dump() + " " + check["LavDaChiudere"]["Barcode"].get<std::string>();
         // What the check announced is what the next scan does.
         Scan(user, "G-7_3", "GREN2");
         return seen + " | " + state(user, chain);
       }},
      {"turno successivo",
       [&](const Opener&, int user, const std::string& operator_name, int chain) {
         // A badge answer starting with the operator's name has its next word (inizio or fine)
         // kept with the state. Any other answer is returned whole.
         const std::string message = badge(user, operator_name)["Messaggio"];
         const std::string prefix = operator_name + " ";
         if (message.rfind(prefix, 0) != 0) return message;
         const std::string rest = message.substr(prefix.size());
         return rest.substr(0, rest.find(' ')) + " | " + state(user, chain);
       }},
  };

  // {name} is replaced by each operator's own name before comparing.
  const std::string open_shift = "Errore: mi aspettavo chiusura con sequenza {name}";
  const std::string too_few =
      "verifica: Catena incompleta: 1 letture entranti, ne servono almeno 3 per verificare la lavorazione";
  // In the matrix, only the badge-opened chain resists the production rescan and is closed by the
  // next badge ("fine"). After any other opener, the badge opens a shift beside it ("aperte 2").
  const std::string already_open =
      "0 C'è già una catena aperta. Prima di aprirne un'altra, è necessario chiudere quella in corso";
  // By opener (rows) and probe (columns, in the order above).
  const std::vector<std::vector<std::string>> expected = {
      {"1 DATO4 G-7_3 riconosciuto | chiusa, aperte 0", "elencata", "/ | chiusa, aperte 0", already_open,
       "Chiusura true G-7_3 | chiusa, aperte 0", "inizio | aperta, aperte 2"},
      {"1 DATO4 G-7_3 riconosciuto | chiusa, aperte 0", "elencata", "/ | chiusa, aperte 0", already_open,
       "Chiusura true G-7_3 | chiusa, aperte 0", "inizio | aperta, aperte 2"},
      {"1 DATO3 A riconosciuto | chiusa, aperte 0", "elencata", "/ | chiusa, aperte 0", already_open,
       "lettura: " + open_shift + " - 100 - A; " + too_few, "inizio | aperta, aperte 2"},
      {"0 " + open_shift + " | aperta, aperte 1", "elencata", "/ | chiusa, aperte 0", already_open,
       "lettura: " + open_shift + "; " + too_few, "fine | chiusa, aperte 0"},
  };

  // GREN2 repeats GREN's rule so the job chain can be reached under a second button; BASE uses
  // rule 0.
  company_->AddButton(1, "GREN2", 8);
  company_->AddButton(1, "BASE", 0);
  // Order row 3 gets its notes, quantity and price before any opener runs, as the ApriCatena
  // opener and the CheckCatena probe use this row.
  company_->ExecArchive(
      "UPDATE RIGHEORDC SET NOTE = 'MACC:9;LAVO:F01;VEIC:5', QUANTITAINCIFRE = 1, PREZZOUNITARIO = 1 "
      "WHERE CODICEDOCUMENTO = 2 AND NRIGA = 3");
  // Four openers by six probes use codes 60 to 83, one per pair, so no pair sees another's chains.
  int user = 60;
  for (size_t o = 0; o < std::size(openers); ++o) {
    for (size_t p = 0; p < std::size(probes); ++p, ++user) {
      const Opener& opener = openers[o];
      SCOPED_TRACE(opener.name + " x " + probes[p].first);
      const std::string name = "OP" + std::to_string(user);
      AddOperator(user, name);
      opener.open(user, name);
      // An opener without chain_text opens a chain found by the operator's name.
      const int chain = ChainOf(user, opener.chain_text.empty() ? name : opener.chain_text, "APERTURA");
      EXPECT_EQ(probes[p].second(opener, user, name, chain),
                std::regex_replace(expected[o][p], std::regex(R"(\{name\})"), name));
    }
  }
}

}  // namespace
}  // namespace varnek::production
