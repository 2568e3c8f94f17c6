#pragma once
#include <httplib.h>
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "support/TestEnvironment.h"

namespace varnek::test {

// An answer as the client saw it.
struct HttpReply {
  int Status = 0;
  httplib::Headers Headers;
  std::string Body;

  std::string Header(const std::string& name) const;
  nlohmann::json Json() const;  // the body parsed; fails the test when it is not JSON
};

// A port nobody listens on right now (taken by binding port 0).
int FreePort();

// Sends the exact bytes of a request on a fresh connection and returns everything the server wrote until it
// closed the connection (send "Connection: close").
std::string RawHttpExchange(int port, const std::string& request);
// Status, headers and body of a raw answer (a body with Content-Length; the rest of the text otherwise).
HttpReply ParseHttpAnswer(const std::string& raw);

// The real server binary running in a temporary folder of its own, as it runs in production: the executable,
// ParametriVarnek.ini beside it (CONFIG: PercorsoDatabase = a fresh user database, Porta = a free port) and its
// logs. Prepare databases and files in Folder() and set ini keys before Start().
class TestServer {
 public:
  TestServer();
  ~TestServer();  // stops the server (SIGTERM, then SIGKILL)
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  const std::filesystem::path& Folder() const { return FFolder.Path(); }
  std::string File(const std::string& name) const { return FFolder.File(name); }
  std::string UserDatabase() const { return File("utenti.fdb"); }
  int Port() const { return FPort; }

  // An extra CONFIG key of ParametriVarnek.ini (or a replacement for PercorsoDatabase / Porta); an empty
  // optional leaves the key out.
  void SetConfig(const std::string& key, std::optional<std::string> value);
  // Leaves ParametriVarnek.ini out altogether.
  void OmitIni() { FWriteIni = false; }

  // Writes the ini, places the executable and starts it; returns when the connection test answers.
  // Fails the test with the server's output when it does not answer within 10 seconds.
  void Start();
  // Starts the process without waiting for it to serve (for start-up failures).
  void Launch();
  bool Running();
  // Waits for the process to end by itself; its exit status, or nothing after the time-out.
  std::optional<int> WaitExit(int timeoutSeconds = 20);
  // SIGTERM, then SIGKILL after the time-out; returns the exit status (128 + signal when killed).
  int Stop(int timeoutSeconds = 15);

  std::string Output() const;  // standard output and standard error of the process so far

  HttpReply Get(const std::string& path, const httplib::Headers& headers = {{"Accept", "*/*"}});
  // Sends the body with Content-Type application/json unless the headers name another.
  HttpReply Post(const std::string& path, const std::string& body,
                 const httplib::Headers& headers = {{"Accept", "application/json"}});
  HttpReply Send(const std::string& method, const std::string& path, const std::string& body,
                 const httplib::Headers& headers);

 private:
  void WriteIni();
  void PlaceExecutable();

  TempDir FFolder;
  int FPort = 0;
  bool FWriteIni = true;
  std::map<std::string, std::optional<std::string>> FConfig;
  pid_t FPid = -1;
  std::optional<int> FExitStatus;
};

}  // namespace varnek::test
