// Failing dependencies under the real server binary: a database server that never answers, a full disk under the
// database, a stop while routes hang, and one client's trickling bodies. Whatever fails, what does not depend on it is
// answered promptly, the routes that hang answer their failure within their limit, and service resumes by itself
// once the fault is gone.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/Database.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "support/TestEnvironment.h"
#include "support/TestServer.h"

namespace varnek::host {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::HttpReply;
using test::ParseHttpAnswer;
using test::RawConnection;

// Small settings keep the suite fast: a route may take 2 s, a stop lets routes finish for 2 s.
constexpr int kLimitSeconds = 2;
constexpr int kGraceSeconds = 2;
constexpr auto kMargin = 2s;
constexpr auto kPrompt = 1s;

constexpr const char* kUser = "Mario";
constexpr const char* kPassword = "Segreta";
constexpr const char* kCompany = "ALFA SRL";
constexpr const char* kConnectionTest =
    "GET /connessione/TestConnessioneZelvoQim HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n\r\n";

std::string JsonPost(const std::string& path, const std::string& body) {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: application/json\r\n" +
         "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string Login() {
  return JsonPost("/user/login", nlohmann::json({{"Utente", kUser}, {"Password", kPassword}}).dump());
}

// One request on a connection of its own: the answer and how long it took.
struct Timed {
  HttpReply reply;
  Clock::duration took{};
};

Timed Exchange(int port, const std::string& request, std::chrono::seconds wait = 30s) {
  const auto start = Clock::now();
  RawConnection connection(port);
  connection.Send(request);
  Timed timed{ParseHttpAnswer(connection.ReadAnswer(wait)), {}};
  timed.took = Clock::now() - start;
  return timed;
}

// What touches no database is answered at once, whatever the database does.
void ExpectDatabaseFreeRoutesPrompt(int port) {
  const Timed test = Exchange(port, kConnectionTest, 5s);
  EXPECT_EQ(test.reply.body, "ZelvoQimRestDemo01");
  EXPECT_LT(test.took, kPrompt);
  const Timed scan = Exchange(port, JsonPost("/BaseScan/Scan1", R"({"Ditta":"","Barcode":"1"})"), 5s);
  EXPECT_EQ(scan.reply.body, "Ditta mancante");
  EXPECT_LT(scan.took, kPrompt);
  const Timed live = Exchange(port, "GET /health/live HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n\r\n", 5s);
  EXPECT_EQ(live.reply.status, 200);
  EXPECT_LT(live.took, kPrompt);
}

void ExpectLoginServed(int port) {
  const Timed login = Exchange(port, Login());
  EXPECT_EQ(login.reply.status, 200) << login.reply.body;
  EXPECT_EQ(login.reply.Json()["Status"], "1") << login.reply.body;
}

// A database address whose server never answers: a listener that takes connections and stays silent, or one whose
// queue is full, so that the system drops what arrives as a firewall filtering the port would.
class DeadDatabaseServer {
 public:
  enum class Kind { kSilent, kFiltered };

  explicit DeadDatabaseServer(Kind kind) : listener_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof(address);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, kind == Kind::kSilent ? 256 : 0) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("cannot listen for the dead database server");
    port_ = ntohs(address.sin_port);
    if (kind == Kind::kFiltered) {
      // The one connection the queue holds; every later attempt gets no answer at all.
      filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in target = Loopback(port_);
      if (connect(filler_, reinterpret_cast<sockaddr*>(&target), sizeof(target)) != 0)
        throw std::runtime_error("cannot fill the listener's queue");
    }
  }
  ~DeadDatabaseServer() {
    if (filler_ >= 0) ::close(filler_);
    ::close(listener_);
  }

  std::string DatabaseName() const { return "127.0.0.1/" + std::to_string(port_) + ":/archivi/utenti.fdb"; }

 private:
  static sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
  }

  int listener_;
  int filler_ = -1;
  int port_ = 0;
};

// The server with one user who can log in, small limits and few run places.
std::unique_ptr<test::TestServer> ServerWithSmallLimits(int limit_seconds = kLimitSeconds) {
  auto server = std::make_unique<test::TestServer>();
  test::ExecSql(server->UserDatabase(),
                "INSERT INTO UTENTI (CODICE, NOMEUTENTE, PWDUTENTE, DITTA) VALUES (1, :NOME, :PASSWORD, :DITTA)",
                {{"NOME", kUser}, {"PASSWORD", kPassword}, {"DITTA", kCompany}});
  server->SetConfig("LimiteRichiestaSecondi", std::to_string(limit_seconds));
  server->SetConfig("AttesaArrestoSecondi", std::to_string(kGraceSeconds));
  server->SetConfig("RichiesteAttive", "4");
  server->SetConfig("TimeoutConnessioneSecondi", "30");
  return server;
}

// Names the user database by one whole name, whatever form the run names databases in (a `Nome Server` would be
// joined to it).
void NameUserDatabase(test::TestServer& server, const std::string& name) {
  server.SetConfig("Nome Server", std::nullopt);
  server.SetConfig("PercorsoDatabase", name);
}

std::vector<std::future<Timed>> SendAtOnce(int port, const std::string& request, int count) {
  std::vector<std::future<Timed>> replies;
  for (int i = 0; i < count; ++i)
    replies.push_back(std::async(std::launch::async, [port, request] { return Exchange(port, request); }));
  return replies;
}

TEST(DatabaseFaults, ADatabaseServerThatNeverAnswersHoldsBackNothingElseAndServiceResumes) {
  const struct Case {
    const char* name;
    DeadDatabaseServer::Kind kind;
  } cases[] = {{"silent listener", DeadDatabaseServer::Kind::kSilent},
               {"filtered port", DeadDatabaseServer::Kind::kFiltered}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeadDatabaseServer dead(c.kind);
    auto server = ServerWithSmallLimits();
    server->Start();
    const std::string good_database = server->UserDatabaseName();
    NameUserDatabase(*server, dead.DatabaseName());
    server->RewriteIni();

    // More logins than run places: all hang on the database.
    auto logins = SendAtOnce(server->Port(), Login(), 12);
    for (int round = 0; round < 3; ++round) {
      std::this_thread::sleep_for(500ms);
      ExpectDatabaseFreeRoutesPrompt(server->Port());
    }
    for (auto& login : logins) {
      const Timed timed = login.get();
      EXPECT_EQ(timed.reply.status, 503) << timed.reply.body;
      EXPECT_EQ(timed.reply.Json()["classname"], "ERouteTimeout");
      EXPECT_EQ(timed.reply.Json()["message"], "Operazione interrotta: non completata entro 2 secondi");
      EXPECT_LT(timed.took, std::chrono::seconds(kLimitSeconds) + kMargin);
    }

    NameUserDatabase(*server, good_database);
    server->RewriteIni();
    ExpectLoginServed(server->Port());
    ExpectDatabaseFreeRoutesPrompt(server->Port());
  }
}

TEST(DatabaseFaults, SigtermDuringHangingRoutesAnswersThemAndEndsWithinTheGrace) {
  DeadDatabaseServer dead(DeadDatabaseServer::Kind::kSilent);
  // The route limit stays out of the way: only the stop gives up on the routes.
  auto server = ServerWithSmallLimits(60);
  server->Start();
  NameUserDatabase(*server, dead.DatabaseName());
  server->RewriteIni();
  auto logins = SendAtOnce(server->Port(), Login(), 6);
  std::this_thread::sleep_for(500ms);
  ExpectDatabaseFreeRoutesPrompt(server->Port());

  const auto stopping = Clock::now();
  const int status = server->Stop(30);
  EXPECT_LT(Clock::now() - stopping, std::chrono::seconds(kGraceSeconds) + 5s);
  EXPECT_EQ(status, 0) << server->Output();
  for (auto& login : logins) {
    const Timed timed = login.get();
    EXPECT_EQ(timed.reply.status, 503) << timed.reply.body;
    EXPECT_EQ(timed.reply.Json()["classname"], "EServerStopping");
  }
}

// A small file system of its own, mounted for the test and gone with it.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const std::filesystem::path& where) : path_(where) {
    std::filesystem::create_directories(path_);
    if (mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=4m") != 0) error_ = std::strerror(errno);
  }
  ~SmallFileSystem() {
    if (error_.empty()) umount2(path_.c_str(), MNT_DETACH);
  }
  const std::string& Error() const { return error_; }

  // Fills what is left with a file of its own.
  void Fill() {
    std::ofstream filler(path_ / "riempimento", std::ios::binary);
    const std::string block(64 * 1024, '\0');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
  }
  void Free() { std::filesystem::remove(path_ / "riempimento"); }

 private:
  std::filesystem::path path_;
  std::string error_;
};

TEST(DatabaseFaults, AFullDiskFailsWritesPromptlyLosesNothingAcknowledgedAndServiceResumes) {
  test::TestServer server;
  SmallFileSystem disk(server.Folder() / "disco");
  if (!disk.Error().empty()) GTEST_SKIP() << "no small file system can be mounted here: " << disk.Error();
  const std::string database = (server.Folder() / "disco" / "utenti.fdb").string();
  test::CreateFixtureDatabase(test::Schema::kUser, database);
  NameUserDatabase(server, test::ServedName(database));
  server.SetConfig("LimiteRichiestaSecondi", std::to_string(kLimitSeconds));
  server.Start();
  const std::string command = JsonPost("/viewer/comando", R"({"IDSessione":"1","Comando":"APRI"})");

  disk.Fill();
  int acknowledged = 0, failed = 0;
  // The database file has free pages of its own: commands are taken until those are used up too.
  for (int i = 0; i < 3000 && failed < 5; ++i) {
    const Timed timed = Exchange(server.Port(), command);
    EXPECT_LT(timed.took, std::chrono::seconds(kLimitSeconds) + kMargin);
    const bool done = timed.reply.status == 200 && timed.reply.Json()["Status"] == "1";
    (done ? acknowledged : failed) += 1;
  }
  EXPECT_GT(failed, 0) << "the disk never filled";
  ExpectDatabaseFreeRoutesPrompt(server.Port());

  disk.Free();
  const Timed resumed = Exchange(server.Port(), command);
  ASSERT_EQ(resumed.reply.status, 200) << resumed.reply.body;
  EXPECT_EQ(resumed.reply.Json()["Status"], "1") << resumed.reply.body;
  ++acknowledged;

  EXPECT_EQ(server.Stop(), 0);
  db::Database check{test::TestConnector()};
  check.Connect(database);
  db::ReadScope transaction(check);
  db::Statement count(transaction, "SELECT COUNT(*) AS QUANTI FROM COMANDIVIEWER");
  count.ExecuteAndFetchFirst();
  EXPECT_EQ(count.Current().AsInteger("QUANTI"), acknowledged);
}

// Raises this process's limit of open files (the server started next inherits it) to hold `count` connections.
bool AllowOpenFiles(rlim_t count) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur >= count) return true;
  limit.rlim_cur = std::min(limit.rlim_max, count);
  return setrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur >= count;
}

TEST(DatabaseFaults, OneClientsTricklingBodiesLeaveOrdinaryLoginsServed) {
  // More partial bodies than the server takes requests in progress, all from one address.
  constexpr int kTrickling = 4200;
  if (!AllowOpenFiles(2 * kTrickling + 1000)) GTEST_SKIP() << "this machine allows too few open files";
  auto server = ServerWithSmallLimits();
  server->Start();
  const std::string head =
      "POST /user/login HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: application/json\r\n"
      "Content-Type: application/json\r\nContent-Length: 2000\r\n\r\n{";
  std::vector<RawConnection> trickling;
  trickling.reserve(kTrickling);
  for (int i = 0; i < kTrickling; ++i) trickling.emplace_back(server->Port(), "127.0.0.2").Send(head);

  for (int i = 0; i < 20; ++i) {
    const Timed login = Exchange(server->Port(), Login(), 5s);
    EXPECT_EQ(login.reply.status, 200) << login.reply.body;
    EXPECT_LT(login.took, kPrompt);
  }
  ExpectDatabaseFreeRoutesPrompt(server->Port());
}

}  // namespace
}  // namespace varnek::host
