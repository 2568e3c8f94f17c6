// The real VarnekSrv binary, started in a folder of its own.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

#include "db/Catalogue.h"
#include "db/Database.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "settings/ServerSettings.h"
#include "support/TestServer.h"

namespace varnek::host {
namespace {

using test::HttpReply;
using test::ParseHttpAnswer;
using test::RawHttpExchange;
using test::TestServer;

// The connection-test path is served as plain text, and several tests below use it.
constexpr const char* kConnectionTest = "/connessione/TestConnessioneZelvoQim";

// A self-signed certificate and its key, made for the test, in `folder`.
void MakeCertificate(const std::filesystem::path& folder) {
  // This makes an unencrypted P-256 key (-nodes) and a self-signed certificate for CN localhost,
  // named key.pem and cert.pem, in the folder. The tool's output is discarded.
  const std::string command = "cd '" + folder.string() +
                              "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                              "-days 2 -subj /CN=localhost -keyout key.pem -out cert.pem >/dev/null 2>&1";
  // A failed ASSERT here returns only from this helper; it still marks the calling test as failed.
  ASSERT_EQ(std::system(command.c_str()), 0) << "openssl could not make the test certificate";
}

// What curl gets from the server over HTTPS (the test's own certificate is not checked), the status on the last
// line.
std::string HttpsGet(int port, const std::string& path) {
  // -k skips the certificate check. -w appends a newline and the status code, giving "body\n200".
  // --max-time bounds each call to 5 seconds.
  const std::string command =
      "curl -sk --max-time 5 -H 'Accept: */*' -w '\\n%{http_code}' https://127.0.0.1:" + std::to_string(port) + path +
      " 2>/dev/null";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  // If popen fails, the empty string never equals the answer the callers expect.
  if (pipe == nullptr) return output;
  char chunk[4096];
  // Reads until end of file, so the output holds the whole body and the status line that follows
  // it.
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, got);
  pclose(pipe);
  return output;
}

// One server for the tests that only send requests.
class HostServerTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<TestServer>();
    server_->Start();
  }
  static void TearDownTestSuite() { server_.reset(); }
  // The request is sent exactly as given, with no headers added.
  static HttpReply Raw(const std::string& request_head) {
    return ParseHttpAnswer(RawHttpExchange(server_->Port(), request_head));
  }
  static inline std::unique_ptr<TestServer> server_;
};

TEST_F(HostServerTest, ConnectionTestAnswersPlainText) {
  HttpReply reply = server_->Get(kConnectionTest, {{"Accept", "*/*"}});
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "ZelvoQimRestDemo01");
  EXPECT_EQ(reply.Header("Content-Type"), "text/plain; charset=UTF-8");
  EXPECT_EQ(reply.Header("Server"), "VarnekSrv");

  // The path is matched without case, so this mixed-case form still reaches the route.
  EXPECT_EQ(server_->Get("/Connessione/testConnessioneZELVOQIM", {{"Accept", "text/plain"}}).status, 200);
  // A JSON-only Accept does not fit this plain-text route, and neither does POST; both get 404.
  EXPECT_EQ(server_->Get(kConnectionTest, {{"Accept", "application/json"}}).status, 404);
  EXPECT_EQ(server_->Post(kConnectionTest, "{}", {{"Accept", "*/*"}}).status, 404);
}

TEST_F(HostServerTest, NotFoundShortFormFollowsAccept) {
  struct Case {
    std::optional<std::string> accept;
    const char* content_type;
    std::string body;  // empty: checked separately (HTML)
  };
  const Case cases[] = {
      {"application/json", "application/json; charset=UTF-8",
       R"({"statuscode":404,"reasonstring":"","message":"[ENotFound] Not Found","classname":"ENotFound",)"
       R"("detailedmessage":"","apperrorcode":0,"items":[],"data":null})"},
      {"*/*", "text/plain; charset=UTF-8", "VarnekSrv\r\nHTTP 404: [ENotFound] Not Found"},
      {std::nullopt, "text/plain; charset=UTF-8", "VarnekSrv\r\nHTTP 404: [ENotFound] Not Found"},
      {"text/html", "text/html; charset=UTF-8", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accept.value_or("(no Accept)"));
    const std::string accept = c.accept ? "Accept: " + *c.accept + "\r\n" : "";
    // "/user/nonesiste" is a route the server does not have, so every case ends in 404.
    HttpReply reply = Raw("POST /user/nonesiste HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + accept +
                          "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.Header("Content-Type"), c.content_type);
    if (!c.body.empty()) {
      EXPECT_EQ(reply.body, c.body);
    } else {
      EXPECT_NE(reply.body.find("<html>"), std::string::npos);
      EXPECT_NE(reply.body.find("HTTP 404: [ENotFound] Not Found"), std::string::npos);
    }
  }
}

TEST_F(HostServerTest, DeclaredBodyAboveOneHundredMebibytesIsRefusedBeforeReading) {
  // Nothing of the body is sent: the answer comes from the declared length alone.
  HttpReply reply =
      Raw("POST /user/login HTTP/1.1\r\nHost: x\r\nAccept: */*\r\nConnection: close\r\n"
          "Content-Type: application/json\r\nContent-Length: 104857601\r\n\r\n");
  EXPECT_EQ(reply.status, 413);
  EXPECT_EQ(reply.body, "Request size exceeded the max allowed size [102400 KiB] (1)");
}

std::vector<std::string> ColumnsOf(db::Database& database, const std::string& table) {
  db::Transaction transaction(database, db::TransactionKind::kReadCommitted);
  // This reads the column names of a table from the Firebird system table, ordered by position.
  // TRIM removes the padding of the fixed-width name field.
  db::Statement query(transaction,
                      "SELECT TRIM(RDB$FIELD_NAME) AS NOME FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :T "
                      "ORDER BY RDB$FIELD_POSITION");
  query.Bind("T", table);
  std::vector<std::string> columns;
  // Execute runs once, then Fetch is called until no row is left.
  for (query.Execute(); query.Fetch();) columns.push_back(query.Current().AsString("NOME"));
  return columns;
}

TEST(HostServer, StartsAgainWithTheViewerSchemaPresentAndStopsCleanlyOnSigterm) {
  TestServer server;
  // The second start runs with the schema made by the first one, and each stop is expected to
  // return 0.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    server.Start();
    EXPECT_EQ(server.Stop(), 0) << server.Output();
  }
  const std::string output = server.Output();
  const std::string lines = "VarnekSrv 13/11/2025 - 1\nStarting HTTP Server on port " + std::to_string(server.Port()) +
                            "\nPress ESC to stop the server\n";
  EXPECT_NE(output.find(lines), std::string::npos) << output;
  EXPECT_NE(test::ReadFile(server.Folder() / "logs" / "VarnekSrv.log")
                .find("Server started on port " + std::to_string(server.Port())),
            std::string::npos);

  // A fresh connection to the user database checks that both generators and the viewer table, with
  // its columns in order, exist.
  db::Database database{test::TestConnector()};
  database.Connect(server.UserDatabase());
  EXPECT_TRUE(db::GeneratorExists("IDSESSIONEVIEWER", database));
  EXPECT_TRUE(db::GeneratorExists("IDCOMANDIVIEWER", database));
  EXPECT_EQ(ColumnsOf(database, "COMANDIVIEWER"),
            (std::vector<std::string>{"ID", "CERTIFICATOINVIANTE", "DATAORA", "IDSESSIONEDESTINAZIONE", "COMANDO",
                                      "ESECUZIONECOMANDOAVVENUTA", "CODICEITEM", "ESTENSIONECODICE"}));
}

TEST(HostServer, StartUpFailuresEndTheProcessWithAnErrorReport) {
  struct Case {
    const char* name;
    std::function<void(TestServer&)> prepare;
    const char* report;
  };
  const Case cases[] = {
      {"settings file missing", [](TestServer& s) { s.OmitIni(); }, "ParametriVarnek.ini"},
      {"user database unreachable",
       [](TestServer& s) { s.SetConfig("PercorsoDatabase", "/nonexistent-folder/utenti.fdb"); }, "EDatabaseError: "},
      {"TLS certificate missing",
       [](TestServer& s) {
         MakeCertificate(s.Folder());
         s.SetConfig("CertificatoTLS", "missing.pem");
         s.SetConfig("ChiaveTLS", "key.pem");
       },
       "cannot load the TLS certificate"},
      {"TLS key file holding no key",
       [](TestServer& s) {
         MakeCertificate(s.Folder());
         s.SetConfig("CertificatoTLS", "cert.pem");
         s.SetConfig("ChiaveTLS", "cert.pem");
       },
       "cannot load the TLS key"},
      {"TLS certificate without its key",
       [](TestServer& s) {
         MakeCertificate(s.Folder());
         s.SetConfig("CertificatoTLS", "cert.pem");
       },
       "TLS needs both a certificate file and a key file"},
  };
  // Each case gets a new server in its own folder, so files prepared for one case never reach the
  // next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server;
    c.prepare(server);
    server.Launch();
    // An empty optional means the process was still running, so ASSERT stops before the status is
    // read.
    std::optional<int> status = server.WaitExit();
    ASSERT_TRUE(status.has_value()) << "still running:\n" << server.Output();
    EXPECT_EQ(*status, 1);
    EXPECT_NE(server.Output().find(c.report), std::string::npos) << server.Output();
    // "Press ESC" is never printed, showing that startup ended before the server began listening.
    EXPECT_EQ(server.Output().find("Press ESC"), std::string::npos);
  }
}

// With a certificate the port speaks only HTTPS: a client speaking plain HTTP, or one that never finishes its
// handshake, is dropped without an answer and without holding up the others.
TEST(HostServer, ServesHttpsOnlyWithACertificateAndDropsPlainClients) {
  TestServer server;
  MakeCertificate(server.Folder());
  server.SetConfig("CertificatoTLS", "cert.pem");
  // The key is given as a full path, while the certificate is given relative to the settings
  // folder.
  server.SetConfig("ChiaveTLS", server.File("key.pem"));
  server.SetConfig("Indirizzo", "127.0.0.1");
  server.Launch();
  const std::string answer = "ZelvoQimRestDemo01\n200";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The loop polls until HTTPS answers. The ASSERT stops waiting at once if the server process has
  // ended.
  while (HttpsGet(server.Port(), kConnectionTest) != answer && std::chrono::steady_clock::now() < deadline) {
    ASSERT_TRUE(server.Running()) << server.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(HttpsGet(server.Port(), kConnectionTest), answer) << server.Output();

  // Kept open through the plain-client check and the HTTPS request that follows, to show it holds
  // up no one.
  test::RawConnection silent(server.Port());  // opens TCP and never starts the handshake
  test::RawConnection plain(server.Port());
  ASSERT_TRUE(plain.Send(std::string("GET ") + kConnectionTest + " HTTP/1.1\r\nHost: t\r\nAccept: */*\r\n\r\n"));
  const std::string refused = plain.ReadUntilClosed(std::chrono::seconds(5));
  EXPECT_TRUE(plain.Closed());
  // No HTTP status line in what the plain client read means it was dropped without an HTTP answer.
  EXPECT_EQ(refused.find("HTTP/1."), std::string::npos) << refused;

  EXPECT_EQ(HttpsGet(server.Port(), kConnectionTest), answer);
  EXPECT_EQ(server.Stop(), 0) << server.Output();
}

TEST(HostServer, PortInUseEndsTheProcessWithTheFailureLine) {
  TestServer server;
  // A socket bound and listening on every address at the server's port keeps the port in use while
  // the server starts.
  int blocker = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(static_cast<uint16_t>(server.Port()));
  ASSERT_EQ(bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(listen(blocker, 1), 0);
  server.Launch();
  std::optional<int> status = server.WaitExit();
  // The socket is closed only after the exit, so the port stays taken the whole time the server
  // runs.
  close(blocker);
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(*status, 0);
  EXPECT_NE(server.Output().find("ESocketError: "), std::string::npos) << server.Output();
}

TEST(HostServer, PortFallsBackTo8080) {
  struct Case {
    const char* line;  // the port line of CONFIG, if any
    int port;
  };
  // A missing, empty or non-numeric value gives 8080. 74626 - 65536 = 9090, so only the low 16
  // bits are kept.
  const Case cases[] = {
      {"", 8080},
      {"Porta=\r\n", 8080},
      {"Porta=abc\r\n", 8080},
      {"Porta=9090\r\n", 9090},
      {"Porta=74626\r\n", 9090},  // low 16 bits
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Each case overwrites the same settings file, which holds only the CONFIG section and that
    // one line.
    test::WriteFile(dir.Path() / "ParametriVarnek.ini", std::string("[CONFIG]\r\n") + c.line);
    EXPECT_EQ(settings::ServerSettings::Load(dir.File("ParametriVarnek.ini")).port, c.port);
  }
}

TEST(HostServer, TlsFilesAreTakenBesideTheSettingsAndAnEmptyAddressMeansEveryAddress) {
  test::TempDir dir;
  test::WriteFile(dir.Path() / "ParametriVarnek.ini",
                  "[CONFIG]\r\nCertificatoTLS=tls/cert.pem\r\nChiaveTLS=/etc/varnek/key.pem\r\nIndirizzo=\r\n");
  const settings::ServerSettings settings = settings::ServerSettings::Load(dir.File("ParametriVarnek.ini"));
  // The relative certificate path is resolved beside the settings file, while the absolute key
  // path is kept as written.
  EXPECT_EQ(settings.tls_certificate_file, (dir.Path() / "tls/cert.pem").string());
  EXPECT_EQ(settings.tls_key_file, "/etc/varnek/key.pem");
  EXPECT_EQ(settings.listen_address, "0.0.0.0");
}

}  // namespace
}  // namespace varnek::host
