// Job acquisition: the export and the import check that data input runs (in this process, on the archive the
// server uses), and "/QimData/AcqNuvik/FindLavori" and "/ImportLavoro" through the real server; the machine-side
// service is played on 127.0.0.1.
#include "production/jobs/JobAcquisition.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "common/Base64.h"
#include "request/ArchiveWork.h"
#include "support/JobServer.h"
#include "support/TestEnvironment.h"

namespace varnek::production {
namespace {

namespace fs = std::filesystem;
using test::CompanyServer;
using test::FakeHttpService;
using test::JobServer;
using json = nlohmann::json;

// Exercises job export, the import check, FindLavori and ImportLavoro against one shared JobServer
// whose fake machine-side service is scripted per case with SetReply, AnswerExport or
// AnswerImport. Data-input operations run through RunAsDataInput with a fixed clock, so stored
// file names can be predicted; the HTTP routes go through server_->Post. Because the server, its
// log and its files persist across tests, each test first records LastLogId, the request count or
// the file count and then checks only what was added. kServiceFailed is the prefix expected on
// every failure that comes from the machine-side service.
constexpr const char* kServiceFailed = "Errore VarnekAdd rest service\r\n";

// Tests reassign this before exporting, because the stored file name embeds the clock down to
// milliseconds.
DateTime clock_now = DateTime::FromParts(2026, 12, 12, 7, 8, 9, 10);
// A plain function with no captures, so its address can be stored in environment.now.
DateTime Clock() { return clock_now; }

// Every regular file below the folder.
int FilesBelow(const std::string& folder) {
  // Counts entries of every depth; directories are skipped, so only stored files change the total.
  int count = 0;
  for (const auto& item : fs::recursive_directory_iterator(folder)) count += item.is_regular_file() ? 1 : 0;
  return count;
}

// Fixture holding the one JobServer shared by every test in the suite, plus helpers that run job
// operations the way data input does.
class JobAcquisitionTest : public testing::Test {
 protected:
  // One route at a time: a route waiting on the service must give its place to the others.
  static void SetUpTestSuite() { server_ = std::make_unique<JobServer>(test::Tier::kBinary, 1); }
  // Destroying the server ends the suite; no test recreates it, so state left by one test is
  // visible to the next.
  static void TearDownTestSuite() { server_.reset(); }

  // Runs an operation of the job component as data input does; the failure's message, empty on success.
  template <class Operation>
  static std::string RunAsDataInput(const std::string& button, Operation operation) {
    // Settings point at the company folder of the running server, so the operation and the routes
    // see the same archive and log.
    settings::Environment environment = test::EnvironmentIn(server_->Company().Server().Folder());
    environment.now = &Clock;
    http::Client client;
    try {
      // Opened for writing; Finish is reached only when the operation returned normally, so a
      // throwing operation never reaches it.
      request::ArchiveWork work(environment, {JobServer::kUser, CompanyServer::kCompany}, request::Access::kWrite);
      JobAcquisition jobs(work, client, 0, button);
      operation(jobs);
      work.Finish();
    } catch (const std::exception& failure) {
      // The exception text is the value tests compare against, often by prefix only.
      return failure.what();
    }
    return {};
  }
  // Defaults to JobServer::kButton, the button whose routing rule the success cases rely on.
  static std::string Export(const std::string& order, const std::string& button = JobServer::kButton) {
    return RunAsDataInput(button, [&](JobAcquisition& jobs) { jobs.ExportJob(order); });
  }

  // Folder of customer C01, where orders OC00042 and OC00048 are stored.
  static std::string CustomerFolder() { return server_->Root() + "/C01 - Alfa Srl"; }

  // Static so that SetUpTestSuite and the static helpers share one server.
  static inline std::unique_ptr<JobServer> server_;
};

TEST_F(JobAcquisitionTest, ExportStoresTheJobInTheCustomerFolderAndLogsIt) {
  struct Case {
    const char* order;
    const char* folder;  // below the root
  };
  // Both orders are exported with the same clock and the same answer, so they produce the same
  // file name in different folders.
  const Case cases[] = {
      {"OC00042", "C01 - Alfa Srl"},
      {"OC00046", "C03 - AB Srl Milano"},  // line breaks become blanks; '/' and '"' are dropped
  };
  // The length argument keeps the bytes after the embedded NUL; all 14 bytes must reach the file
  // unchanged.
  const std::string bytes("PK\x03\x04\0lavoro\r\n", 14);
  server_->AnswerExport("JOB12.xml", bytes);
  // Reset because other tests move the clock, and the expected name depends on it.
  clock_now = DateTime::FromParts(2026, 12, 12, 7, 8, 9, 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    // Baselines taken per case, so each iteration checks exactly one new request and one new log
    // row.
    const int last = server_->LastLogId();
    const size_t before = server_->Service().Requests().size();
    ASSERT_EQ(Export(c.order), "");

    const std::string folder = server_->Root() + "/" + c.folder;
    // Built from the answer's stem JOB12 with .zip instead of .xml, the clock as 20261212070809010
    // (year through milliseconds), and 0007, which matches the 7 in the log row's second column.
    const std::string name = "JOB12-20261212070809010-0007.zip";
    EXPECT_EQ(test::ReadFile(folder + "/" + name), bytes);
    const auto requests = server_->Service().Requests();
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back().method, "POST");
    EXPECT_EQ(requests.back().path, "/AcqNuvik/ExportLavoro");
    // The request body is compared as exact serialized text, so key order and the empty
    // ModoGestioneFile both matter.
    EXPECT_EQ(requests.back().body, json({{"CodiceCommessa", c.order}, {"ModoGestioneFile", ""}}).dump());
    EXPECT_EQ(requests.back().headers.find("Content-Type")->second, "application/json");
    // One row: id last+1, user 7, order, action, outcome, an empty message and empty columns 6 and
    // 7; an export fills folder and file name in columns 8 and 9.
    EXPECT_EQ(server_->LogRowsAfter(last),
              (std::vector<std::vector<std::string>>{{std::to_string(last + 1), "7", c.order, "EXPORT LAVORO",
                                                      "ACCETTATO", "", "", "", folder, name, ""}}));
  }
}

TEST_F(JobAcquisitionTest, AFailedExportIsLoggedAndRaisedAndStoresNothing) {
  struct Case {
    std::string label;
    FakeHttpService::Reply reply;
    std::string message;  // the beginning of the failure's message
    std::string order = "OC00042";
    std::string button = JobServer::kButton;
  };
  // Wraps a JSON body in a 200 application/json reply with no extra options.
  const auto answer = [](json body) { return FakeHttpService::Reply{200, body.dump(), "application/json", {}}; };
  // A valid job answer; the failing cases change only one thing in it or change the order or
  // button.
  const json job = {{"NomeFile", "JOB.xml"}, {"Stream", Base64Encode("x")}};
  // Keeps the valid stream but replaces NomeFile, so only the file-name check can fail.
  const auto named = [&](const std::string& name) {
    json body = job;
    body["NomeFile"] = name;
    return answer(body);
  };
  // Service-side failures carry the kServiceFailed prefix; name, customer and routing failures do
  // not.
  const Case cases[] = {
      {"error answer", answer({{"Errore", true}, {"Messaggio", "Lavoro bloccato"}}),
       std::string(kServiceFailed) + "Risposta di errore: Lavoro bloccato"},
      {"http status", {500, "", "text/plain", {}}, std::string(kServiceFailed) + "HTTP/1.1 500 "},
      {"empty", {200, "", "application/json", {}}, std::string(kServiceFailed) + "Nessuna risposta"},
      {"garbage",
       {200, "<html>no</html>", "text/html", {}},
       std::string(kServiceFailed) + "Risposta non valida (non è un oggetto JSON)"},
      {"wrong kind", answer({{"Errore", "si"}}), std::string(kServiceFailed) + "Risposta non valida: "},
      {"not base64", answer({{"NomeFile", "JOB.xml"}, {"Stream", "***"}}),
       std::string(kServiceFailed) + "Risposta non valida: \"Stream\" non è in Base64"},
      {"parent", named("../fuori.xml"), "Nome file \"../fuori.xml\" non valido"},
      {"absolute", named("/tmp/fuori.xml"), "Nome file \"/tmp/fuori.xml\" non valido"},
      {"windows", named("C:\\Lavori\\job.xml"), "Nome file \"C:\\Lavori\\job.xml\" non valido"},
      {"folder", named("sub/job.xml"), "Nome file \"sub/job.xml\" non valido"},
      {"dots", named(".."), "Nome file \"..\" non valido"},
      {"no name", answer({{"Stream", Base64Encode("x")}}), "Nome file \"\" non valido"},
      {"no customer", answer(job), "Commessa OC00043 senza cliente assegnato", "OC00043"},
      {"rule", answer(job), "Regola instradamento 1 non valida", "OC00042", "FOTO"},
      {"no button", answer(job), "Regola instradamento 0 non valida", "OC00042", "NESSUNO"},
      {"no root", answer(job), "Percorso radice instradamento " + server_->Root() + "/manca non trovato", "OC00042",
       "SENZARADICE"},
      {"scan root", answer(job),
       "Percorso radice instradamento " + server_->Company().Server().File("scan") + " non trovato", "OC00042", "SCAN"},
      {"long folder", answer(job), "Percorso \"" + server_->LongRoot() + "/C01 - Alfa Srl\" troppo lungo per il log",
       "OC00042", "LUNGO"},
  };
  // SetReply stays in force after the loop, so later tests install their own answer before
  // exporting.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    server_->Service().SetReply("POST", "/AcqNuvik/ExportLavoro", c.reply);
    const int last = server_->LastLogId();
    const int files = FilesBelow(server_->Root());
    const std::string message = Export(c.order, c.button);
    // Only a prefix is compared because messages such as the HTTP status one continue with further
    // text.
    EXPECT_EQ(message.substr(0, c.message.size()), c.message);
    // A failure at any stage must leave the file count under the root unchanged.
    EXPECT_EQ(FilesBelow(server_->Root()), files);
    const auto rows = server_->LogRowsAfter(last);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][2], c.order);
    EXPECT_EQ(rows[0][3], "EXPORT LAVORO");
    EXPECT_EQ(rows[0][4], "ERRORE");
    // The log keeps at most the first 128 characters of the message.
    EXPECT_EQ(rows[0][5], message.substr(0, 128));
    EXPECT_EQ(rows[0][9], "");  // no file was stored
  }
}

TEST_F(JobAcquisitionTest, AnExportWhoseLogEntryCannotBeWrittenFailsAndKeepsNoFile) {
  server_->AnswerExport("JOB.xml", "x");
  const int last = server_->LastLogId();
  const int files = FilesBelow(server_->Root());
  // OC00047 is the order whose log entry cannot be written; the first 49 characters are the fixed
  // message and its CRLF.
  const std::string message = Export("OC00047");
  EXPECT_EQ(message.substr(0, 49), "Fallita registrazione del trasferimento nel log\r\n");
  // The file written before the log failed must not remain on disk, and no row may appear.
  EXPECT_EQ(FilesBelow(server_->Root()), files);
  EXPECT_TRUE(server_->LogRowsAfter(last).empty());
}

TEST_F(JobAcquisitionTest, ImportCheckNeedsTheButtonRoutingTheOrderAndItsCustomer) {
  const size_t before = server_->Service().Requests().size();
  const int last = server_->LastLogId();
  const auto check = [](const std::string& order, const std::string& button) {
    return RunAsDataInput(button, [&](JobAcquisition& jobs) { jobs.ValidateJobImport(order); });
  };
  // The check runs without contacting the service or writing to the log, as the last two
  // expectations confirm.
  EXPECT_EQ(check("OC00042", JobServer::kButton), "");
  EXPECT_EQ(check("OC00044", JobServer::kButton), "Cliente C99 non trovato in archivio");
  EXPECT_EQ(check("OC00042", "FOTO"), "Regola instradamento 1 non valida");
  EXPECT_EQ(server_->Service().Requests().size(), before);
  EXPECT_EQ(server_->LastLogId(), last);
}

TEST_F(JobAcquisitionTest, FindLavoriListsTheOrdersAcceptedExportsStillOnDisk) {
  server_->AnswerExport("ELENCO.xml", "x");
  // This 08:00 export is the only entry expected in the answer below.
  clock_now = DateTime::FromParts(2026, 12, 13, 8, 0, 0);
  ASSERT_EQ(Export("OC00048"), "");
  const int kept = server_->LastLogId();
  clock_now = DateTime::FromParts(2026, 12, 13, 9, 0, 0);
  // At 09:00 both orders go to folder C01 and share one file name, so the removal below deletes
  // the file behind both entries.
  ASSERT_EQ(Export("OC00048"), "");
  ASSERT_EQ(Export("OC00042"), "");  // another order
  fs::remove(CustomerFolder() + "/ELENCO-20261213090000000-0007.zip");
  // The 500 reply makes the next export fail and adds an ERRORE row for the same order, which must
  // not be listed.
  server_->Service().SetReply("POST", "/AcqNuvik/ExportLavoro", {500, "", "text/plain", {}});
  ASSERT_NE(Export("OC00048"), "");  // an error entry

  const json answer =
      server_->Post("/QimData/AcqNuvik/FindLavori", {{"SerDoc", "OC00048"}, {"ControlloCodice", JobServer::kButton}});
  // Id is the log id of the kept export, and DataOra is its clock time in ISO form.
  const json file = {{"Id", kept},
                     {"DataOra", FormatIsoDateTime(DateTime::FromParts(2026, 12, 13, 8, 0, 0))},
                     {"Nome", "ELENCO-20261213080000000-0007.zip"}};
  EXPECT_EQ(answer, json({{"Status", "1"},
                          {"Messaggio", ""},
                          {"Cliente", {{"Codice", "C01"}, {"RagSoc", "Alfa Srl"}}},
                          {"Files", json::array({file})}}));
}

TEST_F(JobAcquisitionTest, FindLavoriRefusalsAnswerStatusZeroWithoutCustomerOrFiles) {
  struct Case {
    std::string order;
    std::string button;
    int user;
    std::string message;
  };
  // A refusal always answers Status "0" with a null Cliente and an empty Files array, whatever the
  // cause.
  const Case cases[] = {
      {"OC00099", JobServer::kButton, 7, "Commessa OC00099 non trovata in archivio"},
      {"OC00043", JobServer::kButton, 7, "Commessa OC00043 senza cliente assegnato"},
      {"OC00044", JobServer::kButton, 7, "Cliente C99 non trovato in archivio"},
      {"OC00045", JobServer::kButton, 7, "Cliente C02 senza ragione sociale"},
      {"OC00042' OR '1'='1", JobServer::kButton, 7, "Commessa OC00042' OR '1'='1 non trovata in archivio"},
      {"OC00042", "FOTO", 7, "Regola instradamento 1 non valida"},
      {"OC00042", JobServer::kButton, 8,
       "Parametro \"Archivio\" non trovato o non valorizzato nel PardoIni dell'utente"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order + " " + c.button);
    const json answer =
        server_->Post("/QimData/AcqNuvik/FindLavori", {{"SerDoc", c.order}, {"ControlloCodice", c.button}}, c.user);
    EXPECT_EQ(answer,
              json({{"Status", "0"}, {"Messaggio", c.message}, {"Cliente", nullptr}, {"Files", json::array()}}));
  }
}

TEST_F(JobAcquisitionTest, ImportLavoroSendsTheStoredFileAndLogsEveryAttempt) {
  // Ten bytes including a NUL and 0xff, so the Base64 body shows binary content passes through
  // unchanged.
  server_->AnswerExport("INVIO.nc", std::string("G01 X10\0\xff", 10));
  clock_now = DateTime::FromParts(2026, 12, 14, 10, 0, 0);
  ASSERT_EQ(Export("OC00042"), "");
  const int exported = server_->LastLogId();
  const std::string name = "INVIO-20261214100000000-0007.zip";

  struct Case {
    std::string label;
    int log_id;
    FakeHttpService::Reply reply;
    std::string message;  // empty: accepted
  };
  // The 999 case installs an empty reply; it never reaches the service, because its log entry does
  // not exist.
  const Case cases[] = {
      {"sent", exported, {200, R"({"Errore":false,"Messaggio":"ok"})", "application/json", {}}, ""},
      {"absent errore", exported, {200, R"({"Messaggio":"ok"})", "application/json", {}}, ""},
      {"refused",
       exported,
       {200, R"({"Errore":true,"Messaggio":"Macchina ferma"})", "application/json", {}},
       std::string(kServiceFailed) + "Risposta di errore: Macchina ferma"},
      {"no entry", 999, {}, "Log 999 non trovato in archivio"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    server_->AnswerImport(c.reply);
    const int last = server_->LastLogId();
    const size_t before = server_->Service().Requests().size();
    const json answer =
        server_->Post("/QimData/AcqNuvik/ImportLavoro",
                      {{"SerDoc", "OC00042"}, {"IdLogFile", c.log_id}, {"ControlloCodice", JobServer::kButton}});
    // Status is "1" exactly when no message is expected.
    EXPECT_EQ(answer, json({{"Status", c.message.empty() ? "1" : "0"}, {"Messaggio", c.message}}));
    const auto rows = server_->LogRowsAfter(last);
    // Every attempt, including refusals and an unknown log id, adds exactly one IMPORT LAVORO row.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][3], "IMPORT LAVORO");
    EXPECT_EQ(rows[0][4], c.message.empty() ? "ACCETTATO" : "ERRORE");
    EXPECT_EQ(rows[0][5], c.message);
    // Folder, name and the service request are checked only when the log entry exists.
    if (c.log_id != exported) continue;
    // An import logs folder and name in columns 6 and 7, not 8 and 9 as an export does.
    EXPECT_EQ(rows[0][6], CustomerFolder());
    EXPECT_EQ(rows[0][7], name);
    const auto requests = server_->Service().Requests();
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back().path, "/AcqNuvik/ImportLavoro");
    EXPECT_EQ(requests.back().body,
              json({{"NomeFile", name}, {"Stream", Base64Encode(std::string("G01 X10\0\xff", 10))}}).dump());
  }

  // A send whose log entry cannot be written is not reported as done.
  server_->AnswerImport({200, R"({"Errore":false})", "application/json", {}});
  // OC00047 again fails to record its log entry, so a send the service accepted is still reported
  // as failed.
  const json unrecorded = server_->Post("/QimData/AcqNuvik/ImportLavoro",
                                        {{"SerDoc", "OC00047"}, {"IdLogFile", exported}, {"ControlloCodice", "NUVIK"}});
  EXPECT_EQ(unrecorded["Status"], "0");
  EXPECT_EQ(unrecorded["Messaggio"].get<std::string>().substr(0, 49),
            "Fallita registrazione del trasferimento nel log\r\n");

  // With the stored file gone, the import fails and names the full path it looked for.
  fs::remove(CustomerFolder() + "/" + name);
  const json gone = server_->Post("/QimData/AcqNuvik/ImportLavoro",
                                  {{"SerDoc", "OC00042"}, {"IdLogFile", exported}, {"ControlloCodice", "NUVIK"}});
  EXPECT_EQ(gone["Messaggio"], "File " + CustomerFolder() + "/" + name + " non trovato");
}

TEST_F(JobAcquisitionTest, TheServiceAddressComesFromTheSettingsAndMustBePlainHttp) {
  server_->AnswerExport("INDIRIZZO.xml", "x");
  ASSERT_EQ(Export("OC00042"), "");
  const int exported = server_->LastLogId();
  // A free port, used as a service address where the connection is expected to fail.
  const int dead_port = test::FreePort();
  struct Case {
    std::string url;
    std::string message;
  };
  const Case cases[] = {
      {"", "Parametro VarnekAddURL non impostato"},
      {"https://127.0.0.1:1", std::string(kServiceFailed) + "Indirizzo \"https://127.0.0.1:1\" non supportato"},
      {"http://127.0.0.1:" + std::to_string(dead_port), std::string(kServiceFailed) + "cannot connect to 127.0.0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    server_->SetServiceUrl(c.url);
    const json answer =
        server_->Post("/QimData/AcqNuvik/ImportLavoro",
                      {{"SerDoc", "OC00042"}, {"IdLogFile", exported}, {"ControlloCodice", JobServer::kButton}});
    EXPECT_EQ(answer["Status"], "0");
    EXPECT_EQ(answer["Messaggio"].get<std::string>().substr(0, c.message.size()), c.message);
  }
  // Restores the fake service address for the tests that follow on the shared server.
  server_->SetServiceUrl(server_->Service().BaseUrl());
}

TEST_F(JobAcquisitionTest, AServiceThatDoesNotAnswerInTimeFailsAndHoldsNoRoutesPlaceMeanwhile) {
  server_->AnswerExport("LENTO.xml", "x");
  ASSERT_EQ(Export("OC00042"), "");
  const int exported = server_->LastLogId();
  // The reply is held back for 9000 ms; the expected message shows the import gives up with "no
  // answer from" instead of waiting it out.
  server_->AnswerImport({200, R"({"Errore":false})", "application/json", std::chrono::milliseconds(9000)});
  const size_t before = server_->Service().Requests().size();
  json slow;
  // Atomic because the waiting thread writes it while the main thread reads it.
  std::atomic<bool> answered = false;
  std::thread waiting([&] {
    slow = server_->Post("/QimData/AcqNuvik/ImportLavoro",
                         {{"SerDoc", "OC00042"}, {"IdLogFile", exported}, {"ControlloCodice", JobServer::kButton}});
    answered = true;
  });
  // Waits until the import has reached the service, so the route is surely stuck waiting when the
  // next call is made.
  ASSERT_TRUE(server_->Service().WaitForRequests(before + 1));
  // The only place for routes is free while the import waits.
  EXPECT_EQ(server_->Post("/QimFile/GetMacchine", json::object())["Status"], "1");
  // Still false here, so the route above was served while the import was pending rather than after
  // it.
  EXPECT_FALSE(answered);
  // Join before reading slow, which only the waiting thread writes.
  waiting.join();
  EXPECT_EQ(slow["Status"], "0");
  const std::string expected = std::string(kServiceFailed) + "no answer from";
  EXPECT_EQ(slow["Messaggio"].get<std::string>().substr(0, expected.size()), expected);
}

}  // namespace
}  // namespace varnek::production
