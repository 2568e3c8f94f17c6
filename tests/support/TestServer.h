#pragma once
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/Headers.h"
#include "support/TestEnvironment.h"

namespace varnek::test {

// An answer as the client saw it.
struct HttpReply {
  int status = 0;
  Headers headers;
  std::string body;

  std::string Header(const std::string& name) const;
  nlohmann::json Json() const;  // the body parsed; fails the test when it is not JSON
};

// A port nobody listens on right now (taken by binding port 0).
int FreePort();

// Sends the exact bytes of a request on a fresh connection and returns everything the server wrote until it
// closed the connection (send "Connection: close").
std::string RawHttpExchange(int port, const std::string& request);
// status, headers and body of a raw answer (a body with Content-Length; the rest of the text otherwise).
HttpReply ParseHttpAnswer(const std::string& raw);

// A client connection on 127.0.0.1 driven by hand, for traffic no ordinary client sends: partial or slow header
// blocks, connections kept open without a request, several requests in one write.
class RawConnection {
 public:
  // Throws when the connection is refused. `from`: the client's own loopback address ("127.0.0.2"), to stand for
  // another client.
  explicit RawConnection(int port, const char* from = nullptr);
  ~RawConnection();
  RawConnection(RawConnection&& other) noexcept;
  RawConnection& operator=(RawConnection&&) = delete;

  // Writes every byte; false when the server closed or reset the connection before taking them all.
  bool Send(std::string_view bytes);
  // One answer (its header block and a Content-Length body), or what arrived before the server closed the
  // connection or the time-out passed. Bytes beyond the answer are kept for the next call.
  std::string ReadAnswer(std::chrono::milliseconds timeout);
  // Everything until the server closes the connection or the time-out passes; Closed() tells which.
  std::string ReadUntilClosed(std::chrono::milliseconds timeout);
  // The server closed (or reset) the connection, as far as the reads so far have seen.
  bool Closed() const { return closed_; }

 private:
  // Appends what arrives before the deadline to pending_; false at the deadline or when the connection ended.
  bool ReadSome(std::chrono::steady_clock::time_point deadline);

  int socket_ = -1;
  bool closed_ = false;
  std::string pending_;
};

class InProcessApp;

// Where a TestServer's requests are served (see tests/README.md for which one a test takes):
// - kBinary: the real server binary, through HTTP;
// - kInProcess: the same route table built in the test process, each request handed to its route's handler (no
//   socket, no HTTP, no host limits; the binary's start-up and logs are not there).
enum class Tier { kBinary, kInProcess };

// The server in a temporary folder of its own, as it runs in production: the executable, ParametriVarnek.ini beside
// it (CONFIG: database_path = a fresh user database, port = a free port) and its logs. Prepare databases and files
// in Folder() and set ini keys before Start().
class TestServer {
 public:
  explicit TestServer(Tier tier = Tier::kBinary);
  ~TestServer();  // stops the server (SIGTERM, then SIGKILL)
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  const std::filesystem::path& Folder() const { return folder_.Path(); }
  std::string File(const std::string& name) const { return folder_.File(name); }
  std::string UserDatabase() const { return File("utenti.fdb"); }
  // The user database's name as the server gives it (in its messages), in the run's naming form.
  std::string UserDatabaseName() const;
  int Port() const { return port_; }

  // An extra CONFIG key of ParametriVarnek.ini (or a replacement for database_path / port); an empty
  // optional leaves the key out. A PercorsoDatabase given here names the user database: it drops the alias
  // that would take its place.
  void SetConfig(const std::string& key, std::optional<std::string> value);
  // Leaves ParametriVarnek.ini out altogether.
  void OmitIni() { write_ini_ = false; }
  // Writes ParametriVarnek.ini again while the server runs: each request reads the database location anew.
  void RewriteIni() { WriteIni(); }

  // Writes the ini, places the executable and starts it; returns when the connection test answers.
  // Fails the test with the server's output when it does not answer within 10 seconds.
  // In process: writes the ini and builds the route table.
  void Start();
  // Starts the process without waiting for it to serve (for start-up failures and command-line options).
  void Launch(const std::vector<std::string>& arguments = {});
  bool Running();
  // Waits for the process to end by itself; its exit status, or nothing after the time-out.
  std::optional<int> WaitExit(int timeout_seconds = 20);
  // SIGTERM, then SIGKILL after the time-out; returns the exit status (128 + signal when killed).
  int Stop(int timeout_seconds = 15);

  std::string Output() const;  // standard output and standard error of the process so far
  HttpReply Get(const std::string& path, const Headers& headers = {{"Accept", "*/*"}});
  // Sends the body with Content-Type application/json unless the headers name another.
  HttpReply Post(const std::string& path, const std::string& body,
                 const Headers& headers = {{"Accept", "application/json"}});
  HttpReply Send(const std::string& method, const std::string& path, const std::string& body, const Headers& headers);

 private:
  void NameUserDatabase();
  void WriteIni();
  void PlaceExecutable();

  TempDir folder_;
  Tier tier_;
  std::unique_ptr<InProcessApp> in_process_;
  int port_ = 0;
  bool port_chosen_here_ = true;
  bool write_ini_ = true;
  std::map<std::string, std::optional<std::string>> config_;
  std::string alias_;  // of the user database in the server's databases.conf, when it is named so
  pid_t pid_ = -1;
  std::optional<int> exit_status_;
};

}  // namespace varnek::test
