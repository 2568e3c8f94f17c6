// "/QimFile": orders, machines and job files moved between the server and a machine's own service, through the
// route table in process; the machines' service is played on 127.0.0.1.
#include "production/jobs/MachineFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "common/Base64.h"
#include "support/JobServer.h"

namespace varnek::production {
namespace {

namespace fs = std::filesystem;
using test::FakeHttpService;
using test::JobServer;
using json = nlohmann::json;

// All routes are posted under "/QimFile/". Transfer sends the fields ToSrv, FromSrv and GetFiles
// share; IdLogFile picks the log row FromSrv sends back and is 0 elsewhere.
class MachineFilesTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<JobServer>(); }
  static void TearDownTestSuite() { server_.reset(); }

  static json Transfer(const std::string& route, const std::string& order, int machine, int log_id = 0) {
    return server_->Post("/QimFile/" + route, {{"CodiceSituazione", 42},
                                               {"ControlloCodice", JobServer::kButton},
                                               {"SerDoc", order},
                                               {"NrMacchina", machine},
                                               {"IdLogFile", log_id}});
  }
  static json Files(const std::string& order, int machine) { return Transfer("GetFiles", order, machine)["Files"]; }

  static inline std::unique_ptr<JobServer> server_;
};

TEST_F(MachineFilesTest, InputOrdCAnswersTheOrderWithItsCustomerOrWhyNot) {
  const json found = server_->Post("/QimFile/InputOrdC", {{"SerDoc", "OC00042"}});
  EXPECT_EQ(found, json({{"Status", "1"},
                         {"Messaggio", ""},
                         {"Data",
                          {{"Id", 1},
                           {"SerDoc", "OC00042"},
                           {"Data", "2026-12-01"},
                           {"Numero", "41"},
                           {"Cliente", {{"Codice", "C01"}, {"RagSoc", "Alfa Srl"}}}}}}));
  // The four ways an order can fail to yield a customer: no order, no customer code, a code with
  // no customer, and a customer without a company name.
  const std::pair<const char*, const char*> refusals[] = {
      {"OC00099", "Commessa OC00099 non trovata in archivio"},
      {"OC00043", "Commessa OC00043 senza cliente assegnato"},
      {"OC00044", "Cliente C99 non trovato in archivio"},
      {"OC00045", "Cliente C02 senza ragione sociale"},
  };
  for (const auto& [order, message] : refusals) {
    const json answer = server_->Post("/QimFile/InputOrdC", {{"SerDoc", order}});
    EXPECT_EQ(answer["Status"], "0");
    EXPECT_EQ(answer["Messaggio"], message);
  }
}

TEST_F(MachineFilesTest, GetMacchineListsEveryMachineByCode) {
  const json answer = server_->Post("/QimFile/GetMacchine", json::object());
  EXPECT_EQ(answer, json({{"Status", "1"},
                          {"Messaggio", ""},
                          {"Macchine",
                           {{{"Codice", 3}, {"Descrizione", "Pressa"}},
                            {{"Codice", 4}, {"Descrizione", "Fresa"}},
                            {{"Codice", 5}, {"Descrizione", "Senza indirizzo"}},
                            {{"Codice", 6}, {"Descrizione", "Senza modo"}},
                            {{"Codice", 9}, {"Descrizione", "Modo ignoto"}}}}}));
  // User 99 does not exist, so the list is refused.
  EXPECT_EQ(server_->Post("/QimFile/GetMacchine", json::object(), 99)["Status"], "0");
}

TEST_F(MachineFilesTest, AFileFetchedFromAMachineIsListedAndSentBack) {
  // The bytes hold CRLF and a NUL (the length 10 keeps it), so the stored file must match byte for
  // byte.
  const std::string bytes("G01 X10\r\n\0", 10);
  server_->AnswerExport("PEZZO.nc", bytes);
  server_->AnswerImport({200, R"({"Errore":false,"Messaggio":""})", "application/json", {}});
  const int last = server_->LastLogId();
  const size_t before = server_->Service().Requests().size();
  EXPECT_EQ(Transfer("ToSrv", "OC00042", 3), json({{"Status", "1"}, {"Messaggio", ""}}));

  const auto requests = server_->Service().Requests();
  ASSERT_EQ(requests.size(), before + 1);
  EXPECT_EQ(requests.back().path, "/AcqNuvik/ExportLavoro");
  // ToSrv asks the machine's service for the order's file, passing the machine's file mode.
  EXPECT_EQ(requests.back().body, json({{"CodiceCommessa", "OC00042"}, {"ModoGestioneFile", "KALDREN"}}).dump());
  const auto rows = server_->LogRowsAfter(last);
  ASSERT_EQ(rows.size(), 1u);
  // The file lands under root, then "customer code - company name", then series "_" machine.
  const std::string folder = server_->Root() + "/C01 - Alfa Srl/OC00042_3";
  const std::string name = rows[0][9];
  // An export row fills the destination folder and name (columns 8 and 9) and leaves the source
  // ones empty. Column 1 is the user, 5 the message and 10 the machine.
  EXPECT_EQ(rows[0], (std::vector<std::string>{std::to_string(last + 1), "7", "OC00042", "EXPORT LAVORO", "ACCETTATO",
                                               "", "", "", folder, name, "3"}));
  // The stored name starts with the service's name without its extension, as built by
  // StoredJobFileName.
  EXPECT_EQ(name.substr(0, 6), "PEZZO-");
  EXPECT_EQ(test::ReadFile(folder + "/" + name), bytes);

  const json listed = Files("OC00042", 3);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["Id"], last + 1);
  EXPECT_EQ(listed[0]["Nome"], name);
  EXPECT_EQ(listed[0]["DataOra"].get<std::string>().size(), 29u);  // "yyyy-mm-ddThh:nn:ss.zzz+hh:mm"
  EXPECT_EQ(Files("OC00042", 4), json::array());                   // another machine's

  EXPECT_EQ(Transfer("FromSrv", "OC00042", 3, last + 1), json({{"Status", "1"}, {"Messaggio", ""}}));
  // FromSrv sends the stored file under its stored name, its bytes Base64-encoded.
  EXPECT_EQ(server_->Service().Requests().back().body,
            json({{"NomeFile", name}, {"Stream", Base64Encode(bytes)}}).dump());
  // An import row fills the source columns (6 and 7) instead of the destination ones.
  EXPECT_EQ(server_->LogRowsAfter(last + 1),
            (std::vector<std::vector<std::string>>{{std::to_string(last + 2), "7", "OC00042", "IMPORT LAVORO",
                                                    "ACCETTATO", "", folder, name, "", "", "3"}}));

  // The list follows the files on disk: the log row stays, but a removed file is no longer listed.
  fs::remove(folder + "/" + name);
  EXPECT_EQ(Files("OC00042", 3), json::array());
}

TEST_F(MachineFilesTest, FetchRefusalsAnswerStatusZeroAndLogNothing) {
  struct Case {
    std::string order;
    int machine;
    std::string file_name;  // the service's
    std::string message;
  };
  // Refusals from the machine (absent, no URL, no file mode, unknown mode), from the customer
  // folder, and from the service's file name. The last case is a log write that fails; no refusal
  // leaves a log row.
  const Case cases[] = {
      {"OC00042", 99, "J.nc", "Macchina 99 non trovata in archivio"},
      {"OC00042", 5, "J.nc", "Macchina 5 senza VarnekAdd URL"},
      {"OC00042", 6, "J.nc", "Macchina 6 senza Modo Gestione File"},
      {"OC00042", 9, "J.nc", "Modo Gestione File \"XY\" non riconosciuto per la macchina 9"},
      {"OC00045", 3, "J.nc", "Cliente C02 senza ragione sociale"},
      {"OC00042", 3, "../../fuori.nc", "Nome file \"../../fuori.nc\" non valido"},
      {"OC00042", 3, "/etc/cron.d/x", "Nome file \"/etc/cron.d/x\" non valido"},
      {"OC00047", 3, "J.nc", "Fallita registrazione del trasferimento nel log\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    server_->AnswerExport(c.file_name, "x");
    const int last = server_->LastLogId();
    const json answer = Transfer("ToSrv", c.order, c.machine);
    EXPECT_EQ(answer["Status"], "0");
    EXPECT_EQ(answer["Messaggio"].get<std::string>().substr(0, c.message.size()), c.message);
    EXPECT_TRUE(server_->LogRowsAfter(last).empty());
  }
  // No refused name with a path part left a file anywhere under the server's folder.
  for (const auto& item : fs::recursive_directory_iterator(server_->Company().Server().Folder()))
    EXPECT_EQ(item.path().filename().string().find("fuori"), std::string::npos) << item.path();
  // The file fetched while logging failed is not listed.
  EXPECT_EQ(Files("OC00047", 3), json::array());
}

TEST_F(MachineFilesTest, AFailedSendIsLoggedAndAnswered) {
  server_->AnswerExport("INVIO.nc", "x");
  ASSERT_EQ(Transfer("ToSrv", "OC00042", 4)["Status"], "1");
  const int exported = server_->LastLogId();
  struct Case {
    int machine;
    int log_id;
    FakeHttpService::Reply reply;
    std::string message;
  };
  // Each failure of a send is answered and logged as one IMPORT LAVORO row with status ERRORE, the
  // message and the machine. This holds even when the log id to send is not found. A service error
  // is appended after CRLF, and an empty answer reads as "Nessuna risposta".
  const Case cases[] = {
      {4, 999, {}, "Log 999 non trovato in archivio"},
      {4,
       exported,
       {200, R"({"Errore":true,"Messaggio":"Macchina ferma"})", "application/json", {}},
       "Errore VarnekAdd rest service\r\nMacchina ferma"},
      {4, exported, {200, "", "application/json", {}}, "Errore VarnekAdd rest service\r\nNessuna risposta"},
      {5, exported, {}, "Macchina 5 senza VarnekAdd URL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    server_->AnswerImport(c.reply);
    const int last = server_->LastLogId();
    EXPECT_EQ(Transfer("FromSrv", "OC00042", c.machine, c.log_id), json({{"Status", "0"}, {"Messaggio", c.message}}));
    const auto rows = server_->LogRowsAfter(last);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][3], "IMPORT LAVORO");
    EXPECT_EQ(rows[0][4], "ERRORE");
    EXPECT_EQ(rows[0][5], c.message);
    EXPECT_EQ(rows[0][10], std::to_string(c.machine));
  }
}

// Light-log rows are written by other programs too: a row's file is sent only from under the routing root, links
// resolved, and only when it fits the memory a request may hold.
TEST_F(MachineFilesTest, FromSrvSendsOnlyAFileUnderTheRootWithinTheCap) {
  // One real export gives a log row, which each case then points at a different file.
  server_->AnswerExport("RADICE.nc", "x");
  ASSERT_EQ(Transfer("ToSrv", "OC00042", 4)["Status"], "1");
  const int exported = server_->LastLogId();
  const std::string folder = server_->Root() + "/C01 - Alfa Srl/OC00042_4";
  const fs::path system = fs::path(server_->Company().Server().Folder()) / "sistema";
  fs::create_directories(system);
  test::WriteFile(system / "segreto.nc", "segreto");
  // A link inside the order folder that resolves to a file outside the root.
  fs::create_symlink(system / "segreto.nc", fs::path(folder) / "link.nc");
  { std::ofstream((fs::path(folder) / "grande.nc").string()); }
  // One byte over a 64 MB cap; the message rounds the size down to 64 MB.
  fs::resize_file(fs::path(folder) / "grande.nc", (64u << 20) + 1);  // sparse: nothing is written
  struct Case {
    std::string folder;
    std::string name;
    std::string message;
  };
  const std::string outside_root = " fuori dal percorso radice \"" + server_->Root() + "\"";
  const Case cases[] = {
      {system.string(), "segreto.nc", "File " + (system / "segreto.nc").string() + outside_root},
      {folder, "link.nc", "File " + folder + "/link.nc" + outside_root},
      {folder + "/../../../sistema", "segreto.nc", "File " + folder + "/../../../sistema/segreto.nc" + outside_root},
      {folder, "grande.nc", "File " + folder + "/grande.nc troppo grande (64 MB, al massimo 64 MB)"},
  };
  server_->AnswerImport({200, R"({"Errore":false,"Messaggio":""})", "application/json", {}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    server_->Company().ExecArchive(
        "UPDATE VARNEKLOGLIGHT SET FILEDESTINAZIONE_PERCORSO = :P, FILEDESTINAZIONE_NOME = :N WHERE ID = :ID",
        {{"P", c.folder}, {"N", c.name}, {"ID", exported}});
    const size_t requests = server_->Service().Requests().size();
    const int last = server_->LastLogId();
    EXPECT_EQ(Transfer("FromSrv", "OC00042", 4, exported), json({{"Status", "0"}, {"Messaggio", c.message}}));
    // Every refusal happens before any request to the machine's service, and still writes one
    // ERRORE log row.
    EXPECT_EQ(server_->Service().Requests().size(), requests);  // nothing was sent
    const auto rows = server_->LogRowsAfter(last);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][4], "ERRORE");
  }
}

TEST_F(MachineFilesTest, GetFilesChecksTheRootTheOrderAndTheMachine) {
  // Buttons whose root folder does not exist; the refusal still carries an empty Files list.
  const std::pair<std::string, std::string> refusals[] = {
      {"SENZARADICE", "Percorso radice \"" + server_->Root() + "/manca\" non trovato"},
      {"SCAN", "Percorso radice \"" + server_->Company().Server().File("scan") + "\" non trovato"},
  };
  for (const auto& [button, message] : refusals) {
    const json answer =
        server_->Post("/QimFile/GetFiles", {{"ControlloCodice", button}, {"SerDoc", "OC00042"}, {"NrMacchina", 3}});
    EXPECT_EQ(answer, json({{"Status", "0"}, {"Messaggio", message}, {"Files", json::array()}}));
  }
  EXPECT_EQ(Transfer("GetFiles", "OC00043", 3)["Messaggio"], "Commessa OC00043 senza cliente assegnato");
  EXPECT_EQ(Transfer("GetFiles", "OC00042", 9)["Messaggio"],
            "Modo Gestione File \"XY\" non riconosciuto per la macchina 9");
  // The photo button files by another rule, and serves here all the same.
  EXPECT_EQ(server_->Post("/QimFile/GetFiles",
                          {{"ControlloCodice", "FOTO"}, {"SerDoc", "OC00042"}, {"NrMacchina", 3}})["Status"],
            "1");
}

}  // namespace
}  // namespace varnek::production
