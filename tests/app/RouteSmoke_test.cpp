// Every controller reached through the real server binary, answering as the route table built in the test
// process answers: the family rules are tested in process (tests/README.md), so this is what shows that the binary
// wires each of them the same way.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/CompanyServer.h"
#include "support/InProcessApp.h"

namespace varnek::app {
namespace {

using nlohmann::json;
using test::CompanyServer;
using test::HttpReply;
using test::Tier;

// One request per controller, each with what its family needs to reach the databases.
struct SmokeRequest {
  const char* method;
  const char* path;
  json body;
};

const std::vector<SmokeRequest>& SmokeRequests() {
  const json user = {{"UtenteId", 1}, {"Ditta", CompanyServer::kCompany}};
  auto with = [&](json fields) {
    json body = user;
    body.update(fields);
    return body;
  };
  static const std::vector<SmokeRequest> requests = {
      {"GET", "/connessione/TestConnessioneZelvoQim", nullptr},
      {"POST", "/user/login", {{"Utente", "terminale"}, {"Password", ""}}},
      {"POST", "/BaseScan/Scan1", {{"Barcode", "A100"}}},
      {"POST", "/BaseScan2Foto/ElencoFile", with({{"CodiceItem", "A100X"}})},
      {"POST", "/QimData/RettLav/GetLavCommessa", with({{"IdCommessa", 3}})},
      {"POST", "/viewer/associaUltimo", {{"Certificato", "smoke"}}},
      {"POST", "/QimAge/GetConf", user},
      {"POST", "/QimInventari/InputLocation", with({{"Barcode", "L1"}})},
      {"POST", "/QimIngressi/SetDocumento", with({{"NDocumento", "5"}})},
      {"POST", "/QimPal/FindColPal", with({{"Codice", "P1"}})},
      {"POST", "/QimR/ApriCatena", with({{"SerDoc", "OC1"}, {"NRiga", 1}, {"Macchina", 1}})},
      {"POST", "/QimLabelOrdini/InputOrdC", with({{"Codice", "OC00010"}})},
      {"POST", "/QimFile/GetMacchine", user},
      {"POST", "/QimEntry/Ricerca", with({{"Pulsante", "ENTRY"}, {"ValoreChiave", "K"}})},
      {"POST", "/Shelly/SwitchGetStatus", with({{"Macchina", 1}})},
      {"POST", "/Dorani/GetLinee", user},
      // A button that is not there: a shift answers the time of day, which two servers need not share.
      {"POST", "/QimPresenze/InputOperatore", with({{"Barcode", "USR07"}, {"ControlloCodice", "NESSUNO"}})},
      {"GET", "/openapi.json", nullptr},
  };
  return requests;
}

// The same company in both tiers: a terminal and an operator.
std::unique_ptr<CompanyServer> StartedCompany(Tier tier) {
  auto company = std::make_unique<CompanyServer>(tier);
  company->AddUser(1, "terminale", "");
  company->AddUser(7, "USR07", "", false);
  company->Server().Start();
  return company;
}

class RouteSmokeTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    binary_ = StartedCompany(Tier::kBinary);
    in_process_ = StartedCompany(Tier::kInProcess);
  }
  static void TearDownTestSuite() {
    binary_.reset();
    in_process_.reset();
  }

  static HttpReply Send(CompanyServer& company, const SmokeRequest& request) {
    if (std::string(request.method) == "GET") return company.Server().Get(request.path);
    return company.Server().Post(request.path, request.body.dump());
  }

  static inline std::unique_ptr<CompanyServer> binary_;
  static inline std::unique_ptr<CompanyServer> in_process_;
};

TEST_F(RouteSmokeTest, EveryControllerAnswersThroughTheBinaryAsInProcess) {
  for (const SmokeRequest& request : SmokeRequests()) {
    SCOPED_TRACE(request.path);
    const HttpReply binary = Send(*binary_, request);
    const HttpReply in_process = Send(*in_process_, request);
    EXPECT_NE(binary.status, 404) << binary.body;
    EXPECT_EQ(binary.status, in_process.status);
    EXPECT_EQ(binary.Header("Content-Type"), in_process.Header("Content-Type"));
    EXPECT_EQ(binary.body, in_process.body);
  }
}

TEST_F(RouteSmokeTest, EveryControllerHasASmokeRequest) {
  std::set<std::string> smoked;
  for (const SmokeRequest& request : SmokeRequests()) {
    const std::string path = request.path;
    // A path of one segment is the root controller's.
    const size_t second = path.find('/', 1);
    smoked.insert(second == std::string::npos ? std::string() : path.substr(0, second));
  }
  // The table built anew, so that the check holds when VARNEK_TEST_TIER runs every server as the binary.
  const test::InProcessApp app(in_process_->Server().Folder());
  for (const host::Route& route : app.Routes().Routes())
    EXPECT_TRUE(smoked.count(route.class_path)) << route.class_path << " has no request through the binary";
}

}  // namespace
}  // namespace varnek::app
