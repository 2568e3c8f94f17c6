// "/Shelly/Comando" and "/Shelly/SwitchGetStatus" through the real server, relays played on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>

#include <nlohmann/json.hpp>

#include "devices/RelayClient.h"
#include "support/CompanyServer.h"
#include "support/FakeHttpService.h"

namespace varnek::devices {
namespace {

using test::CompanyServer;
using test::FakeHttpService;
using Query = std::multimap<std::string, std::string>;

// One server and one fake relay serve the whole suite. Each button stores the relay address in
// IMAGEPATH, and its function type picks the command.
class RelayRoutesTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    company_ = std::make_unique<CompanyServer>(test::Tier::kBinary);
    relay_ = std::make_unique<FakeHttpService>();
    relay_->SetDefaultReply({200, R"({"was_on":true})", "application/json", {}});
    // The MORTO button points at this port, which is expected to refuse connections.
    dead_port_ = test::FreePort();
    company_->AddUser(1, "terminale", "");  // situation 1
    company_->AddUser(2, "zero", "0");      // 0: situation 1 for the command, 0 for the status
    company_->AddUser(3, "senzaarchivio", "", false);
    const std::string address = "127.0.0.1:" + std::to_string(relay_->Port());
    // The function types differ only in case, so the route must match them ignoring case.
    company_->AddControl(1, "ACCENDI", "ShellyAccendi", address);
    company_->AddControl(1, "SPEGNI", "SHELLYSPEGNI", address);
    company_->AddControl(1, "INVERTI", "shellyinverti", address);
    // INATTIVO has its active flag at 0.
    company_->AddControl(1, "INATTIVO", "shellyaccendi", address, 0);
    company_->AddControl(1, "SCAN", "SCAN", address);
    company_->AddControl(1, "MORTO", "shellyaccendi", "127.0.0.1:" + std::to_string(dead_port_));
    company_->AddControl(1, "VUOTO", "shellyaccendi", "");
    company_->Server().Start();
  }
  static void TearDownTestSuite() {
    company_.reset();
    relay_.reset();
  }

  // Posts { UtenteId, Ditta, key: code } and expects HTTP 200 whatever the outcome.
  static nlohmann::json Post(const std::string& route, int user, const std::string& key, const std::string& code) {
    const nlohmann::json body = {{"UtenteId", user}, {"Ditta", CompanyServer::kCompany}, {key, code}};
    test::HttpReply reply = company_->Server().Post("/Shelly/" + route, body.dump());
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.Json();
  }

  static inline std::unique_ptr<CompanyServer> company_;
  static inline std::unique_ptr<FakeHttpService> relay_;
  static inline int dead_port_ = 0;
};

// Each case records the relay's request count first, so a request that should not have been sent
// shows up as a count change.
TEST_F(RelayRoutesTest, CommandSendsTheRelayCommandOfTheButtonFunctionType) {
  struct Case {
    int user;
    std::string button;
    const char* status;
    const char* path;  // null: nothing reaches the relay
    Query query;
  };
  const Query on = {{"id", "0"}, {"on", "true"}};
  const Case cases[] = {
      {1, "ACCENDI", "1", "/rpc/Switch.Set", on},  // function type in mixed case
      {1, "SPEGNI", "1", "/rpc/Switch.Set", {{"id", "0"}, {"on", "false"}}},
      {1, "INVERTI", "1", "/rpc/Switch.Toggle", {{"id", "0"}}},
      {1, "INATTIVO", "1", "/rpc/Switch.Set", on},  // the active flag is not consulted
      {2, "ACCENDI", "1", "/rpc/Switch.Set", on},   // INFO2 "0" reads as situation 1
      {1, "SCAN", "-1", nullptr, {}},               // not a relay command
      {1, "NESSUNO", "-1", nullptr, {}},
      {1, "accendi", "-1", nullptr, {}},  // codes are compared exactly
      {1, "ACCENDI' OR '1'='1", "-1", nullptr, {}},
      {1, "MORTO", "-1", nullptr, {}},  // relay unreachable
      {1, "VUOTO", "-1", nullptr, {}},  // no address: "http:///..." is no url
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    const size_t before = relay_->Requests().size();
    // Messaggio is always empty here; success is Status "1" and every failure is "-1".
    EXPECT_EQ(Post("Comando", c.user, "Pulsante", c.button), nlohmann::json({{"Status", c.status}, {"Messaggio", ""}}));
    const auto requests = relay_->Requests();
    if (c.path == nullptr) {
      EXPECT_EQ(requests.size(), before);
      continue;
    }
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back().method, "GET");
    EXPECT_EQ(requests.back().path, c.path);
    EXPECT_EQ(Query(requests.back().query.begin(), requests.back().query.end()), c.query);
    EXPECT_EQ(requests.back().headers.find("User-Agent")->second, kRelayUserAgent);
  }
  // A relay that fails leaves one console line: the failure's kind and message.
  const std::string output = company_->Server().Output();
  // The unreachable relay and the empty address are the two failures that must leave their console
  // line.
  EXPECT_NE(output.find("EShellyError: Connessione a 127.0.0.1:" + std::to_string(dead_port_) + " non riuscita\n"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("EShellyError: URL non valido: \"http:///rpc/Switch.Set?id=0&on=true\"\n"), std::string::npos)
      << output;
}

// Unlike SwitchGetStatus, where user 3 gets HTTP 200 with Status "0", Comando answers a missing
// archive with HTTP 500 and the reason in "message".
TEST_F(RelayRoutesTest, CommandWithoutAnArchiveIsAnHttpError) {
  const nlohmann::json body = {{"UtenteId", 3}, {"Ditta", CompanyServer::kCompany}, {"Pulsante", "ACCENDI"}};
  test::HttpReply reply = company_->Server().Post("/Shelly/Comando", body.dump());
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.Json()["message"], "Parametro \"Archivio\" non trovato o non valorizzato nel PardoIni dell'utente");
}

TEST_F(RelayRoutesTest, SwitchGetStatusReadsTheOutputOrSaysWhyNot) {
  struct Case {
    int user;
    std::string config;
    std::string reply;  // the relay's status reply
    const char* status;
    int output;
    std::string message;
  };
  // Only failures of the relay call itself get this prefix. Missing address, button, user or
  // archive are reported without it.
  const std::string communication = "Errore durante la comunicazione con shelly\r\n";
  const Case cases[] = {
      {1, "ACCENDI", R"({"id":0,"source":"WS_in","output":true,"temperature":{"tC":41.2}})", "1", 1, ""},
      {1, "ACCENDI", R"({"id":0,"output":false})", "1", 0, ""},
      {1, "INATTIVO", R"({"id":0,"output":true})", "1", 1, ""},
      {1, "ACCENDI", R"({"id":0})", "0", 0, communication + "Risposta senza valore booleano \"output\""},
      {1, "ACCENDI", "non json", "0", 0, communication + "Risposta non valida: "},
      {1, "MORTO", "", "0", 0,
       communication + "Connessione a 127.0.0.1:" + std::to_string(dead_port_) + " non riuscita"},
      {1, "VUOTO", "", "0", 0, "Indirizzo IP shelly non configurato (VARNEKCONTROL.IMAGEPATH)"},
      {1, "NESSUNO", "", "0", 0, "VARNEKCONTROL.CONTROLLOCODICE NESSUNO non trovato in archivio (codice situazione 1)"},
      {1, "", "", "0", 0, "VARNEKCONTROL.CONTROLLOCODICE  non trovato in archivio (codice situazione 1)"},
      // Here INFO2 "0" is situation 0.
      {2, "ACCENDI", "", "0", 0, "VARNEKCONTROL.CONTROLLOCODICE ACCENDI non trovato in archivio (codice situazione 0)"},
      {3, "ACCENDI", "", "0", 0, "Parametro \"Archivio\" non trovato o non valorizzato nel PardoIni dell'utente"},
      {99, "ACCENDI", "", "0", 0,
       "Utente 99 non trovato nello USER.FDB (\"" + company_->Server().UserDatabaseName() + "\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config + " " + c.reply);
    // The relay reply is set before each post. An empty reply in a case also means no request
    // should reach the relay.
    relay_->SetReply("GET", "/rpc/Switch.GetStatus", {200, c.reply, "application/json", {}});
    const size_t before = relay_->Requests().size();
    const nlohmann::json answer = Post("SwitchGetStatus", c.user, "ControlloCodice", c.config);
    EXPECT_EQ(answer["Status"], c.status);
    EXPECT_EQ(answer["Output"], c.output);
    const std::string message = answer["Messaggio"];
    if (c.message.empty()) {
      EXPECT_EQ(message, "");
    } else {
      EXPECT_EQ(message.substr(0, c.message.size()), c.message);
    }
    // The answer always has exactly Status, Output and Messaggio, with Output 0 on every failure.
    EXPECT_EQ(answer.size(), 3u);
    const auto requests = relay_->Requests();
    if (c.reply.empty()) {
      EXPECT_EQ(requests.size(), before);
    } else {
      ASSERT_EQ(requests.size(), before + 1);
      EXPECT_EQ(requests.back().path, "/rpc/Switch.GetStatus");
      EXPECT_EQ(Query(requests.back().query.begin(), requests.back().query.end()), Query({{"id", "0"}}));
      EXPECT_EQ(requests.back().headers.find("User-Agent")->second, kRelayUserAgent);
    }
  }
}

// The relay holds its reply for 9000 ms and the route gives up at 5000 ms, so the wait must fall
// between 4900 and 7000 ms.
TEST_F(RelayRoutesTest, SwitchGetStatusGivesUpOnASilentRelayAfterFiveSeconds) {
  FakeHttpService silent;
  silent.SetReply("GET", "/rpc/Switch.GetStatus",
                  {200, R"({"output":true})", "application/json", std::chrono::milliseconds(9000)});
  // The button is added to the shared archive here, so it stays for later tests.
  company_->AddControl(1, "SILENZIOSO", "shellyaccendi", "127.0.0.1:" + std::to_string(silent.Port()));
  const auto started = std::chrono::steady_clock::now();
  const nlohmann::json answer = Post("SwitchGetStatus", 1, "ControlloCodice", "SILENZIOSO");
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(answer["Status"], "0");
  EXPECT_EQ(answer["Messaggio"], "Errore durante la comunicazione con shelly\r\nNessuna risposta da 127.0.0.1:" +
                                     std::to_string(silent.Port()) + " entro 5000 ms");
  EXPECT_GE(waited, std::chrono::milliseconds(4900));
  EXPECT_LT(waited, std::chrono::milliseconds(7000));
}

}  // namespace
}  // namespace varnek::devices
