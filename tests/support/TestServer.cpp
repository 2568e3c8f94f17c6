/*
 * Runs the server under test either as the real executable, linked into a folder of its own with a
 * ParametriVarnek.ini, or in this process through InProcessApp, and sends it HTTP requests either
 * way. The constructor prepares the configuration and the user database, SetConfig adjusts the
 * configuration, Start writes the ini and waits until the server answers, and Stop or the
 * destructor ends it. The raw socket helpers and RawConnection send and read bytes as they are,
 * for tests of the server's handling of the protocol itself.
 */
#include "support/TestServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <thread>
#include <utility>

#include "host/http/Client.h"
#include "support/InProcessApp.h"

extern char** environ;

namespace fs = std::filesystem;

namespace varnek::test {

namespace {

// The executable's name both in the build folder and in the server's folder, where PlaceExecutable
// puts it.
constexpr const char* kExecutable = "VarnekSrv";
constexpr const char* kStdout = "stdout.txt";
constexpr const char* kStderr = "stderr.txt";
// The request Start repeats until the binary answers 200, which marks the server as ready.
constexpr const char* kReadyPath = "/connessione/TestConnessioneZelvoQim";

// Follows the shell convention: a process killed by SIGKILL (9) gives 137; a child that is neither
// exited nor signalled gives -1.
int ExitStatusOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// One request on a connection of its own, as the apps send them; a failure is an answer with status 0.
HttpReply Exchange(int port, const std::string& method, const std::string& path, const std::string& body,
                   const Headers& headers, std::chrono::milliseconds timeout) {
  http::ClientRequest request;
  request.method = method;
  request.url = "http://127.0.0.1:" + std::to_string(port) + path;
  request.body = body;
  request.timeout = timeout;
  // A JSON Content-Type is added only when the caller gives none, so a test can still send another
  // type or a wrong one.
  if (method != "GET" && headers.find("Content-Type") == headers.end())
    request.headers.Add("Content-Type", "application/json");
  for (const auto& [name, value] : headers) request.headers.Add(name, value);
  HttpReply reply;
  // Only client errors become an answer; any other exception still reaches the test.
  try {
    http::Client client;
    http::ClientResponse answer = client.Send(request);
    reply.status = answer.status;
    for (const http::Field& field : answer.headers) reply.headers.emplace(field.name, field.value);
    reply.body = std::move(answer.body);
  } catch (const http::ClientError& failure) {
    reply.body = std::string("no answer: ") + failure.what();
  }
  return reply;
}

// VARNEK_TEST_TIER=binary: the in-process tier runs through the real binary too (to tell a fault of the tier from
// one of the family, and for the figures of what the tier saves).
bool EveryServerIsTheBinary() {
  const char* tier = std::getenv("VARNEK_TEST_TIER");
  return tier != nullptr && std::string(tier) == "binary";
}

}  // namespace

std::string HttpReply::Header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

nlohmann::json HttpReply::Json() const {
  try {
    // A parse failure is rethrown with the status and the whole body, so a failing test shows what
    // the server actually sent.
    return nlohmann::json::parse(body);
  } catch (const std::exception& error) {
    throw std::runtime_error("answer " + std::to_string(status) + " is not JSON: " + body);
  }
}

int FreePort() {
  // Below the system's range of ephemeral ports: the outgoing connections of other tests running at the same time
  // never take it between this check and the server's own bind.
  static std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> pick(20000, 32000);
  // A port counts as free when a bind on it succeeds; the probe socket is closed at once, so the
  // port is only free at that moment, which Start allows for by relaunching.
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int port = pick(random);
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool free = bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(socket);
    if (free) return port;
  }
  throw std::runtime_error("no free port");
}

// Sends the whole request and returns every byte received until the server closes the connection
// or 30 seconds pass with nothing received, headers included.
std::string RawHttpExchange(int port, const std::string& request) {
  int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  timeval timeout{30, 0};
  setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(socket);
    throw std::runtime_error("cannot connect to port " + std::to_string(port));
  }
  for (size_t sent = 0; sent < request.size();) {
    ssize_t n = ::send(socket, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    // A failed send stops sending, but whatever the server already answered is still read.
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = ::recv(socket, buffer, sizeof(buffer), 0)) > 0;) answer.append(buffer, static_cast<size_t>(n));
  ::close(socket);
  return answer;
}

// Input that does not begin with a status line or lacks the blank line after the headers comes
// back whole as the body, with the status left unset.
HttpReply ParseHttpAnswer(const std::string& raw) {
  HttpReply reply;
  const size_t end = raw.find("\r\n\r\n");
  if (raw.rfind("HTTP/1.", 0) != 0 || end == std::string::npos) {
    reply.body = raw;
    return reply;
  }
  // The status is the number after the first space: "HTTP/1.1 404 Not Found" gives 404.
  reply.status = std::atoi(raw.c_str() + raw.find(' ') + 1);
  size_t line = raw.find("\r\n") + 2;
  // The loop covers only the header lines between the status line and the blank line; each line is
  // split at its first colon, spaces after the colon are dropped, and a line without a colon is
  // skipped.
  while (line < end) {
    const size_t next = raw.find("\r\n", line);
    const std::string header = raw.substr(line, next - line);
    const size_t colon = header.find(':');
    if (colon != std::string::npos) {
      const size_t value = header.find_first_not_of(' ', colon + 1);
      reply.headers.emplace(header.substr(0, colon), value == std::string::npos ? "" : header.substr(value));
    }
    line = next + 2;
  }
  reply.body = raw.substr(end + 4);
  // With "Content-Length: 5", a body of "helloXYZ" is cut to "hello"; a value that is not a number
  // makes stoul throw.
  if (auto length = reply.Header("Content-Length"); !length.empty())
    reply.body = reply.body.substr(0, std::stoul(length));
  return reply;
}

RawConnection::RawConnection(int port, const char* from) : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  sockaddr_in own{};
  own.sin_family = AF_INET;
  if (from != nullptr) inet_pton(AF_INET, from, &own.sin_addr);
  if (socket_ < 0 || (from != nullptr && bind(socket_, reinterpret_cast<sockaddr*>(&own), sizeof(own)) != 0) ||
      connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    if (socket_ >= 0) ::close(socket_);
    throw std::runtime_error("cannot connect to port " + std::to_string(port));
  }
}

RawConnection::~RawConnection() {
  if (socket_ >= 0) ::close(socket_);
}

// The moved-from object keeps -1, so its destructor closes nothing.
RawConnection::RawConnection(RawConnection&& other) noexcept
    : socket_(std::exchange(other.socket_, -1)), closed_(other.closed_), pending_(std::move(other.pending_)) {}

// Partial sends continue with the rest and an interrupted send is retried; MSG_NOSIGNAL turns a
// peer that has closed into a false result instead of SIGPIPE.
bool RawConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// True means "try again": bytes were appended or the wait was interrupted. False means the
// deadline passed, the peer closed or reset, or poll failed. closed_ stays set, so every later
// call returns false at once.
bool RawConnection::ReadSome(std::chrono::steady_clock::time_point deadline) {
  if (closed_) return false;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  pollfd wait{socket_, POLLIN, 0};
  const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
  if (ready < 0 && errno == EINTR) return true;
  if (ready <= 0) return false;
  char buffer[16384];
  const ssize_t n = ::recv(socket_, buffer, sizeof(buffer), 0);
  if (n <= 0) {
    closed_ = true;  // an orderly close or a reset
    return false;
  }
  pending_.append(buffer, static_cast<size_t>(n));
  return true;
}

// Bytes past the end of one answer stay in pending_ for the next call, so pipelined answers are
// read one at a time. A head of 100 bytes, blank line included, with "Content-Length: 20" gives an
// answer of 120 bytes; without Content-Length the answer is the head alone. On a timeout or a
// close, the partial bytes are returned and the buffer is emptied.
std::string RawConnection::ReadAnswer(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  size_t end = std::string::npos;
  while ((end = pending_.find("\r\n\r\n")) == std::string::npos)
    if (!ReadSome(deadline)) return std::exchange(pending_, {});
  size_t length = end + 4;
  const HttpReply head = ParseHttpAnswer(pending_.substr(0, end + 4));
  if (const std::string declared = head.Header("Content-Length"); !declared.empty()) length += std::stoul(declared);
  while (pending_.size() < length)
    if (!ReadSome(deadline)) return std::exchange(pending_, {});
  std::string answer = pending_.substr(0, length);
  pending_.erase(0, length);
  return answer;
}

std::string RawConnection::ReadUntilClosed(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (ReadSome(deadline)) {
  }
  // Bytes still buffered from earlier reads are returned as well.
  return std::exchange(pending_, {});
}

// VARNEK_TEST_TIER=binary overrides the requested tier. Each server gets its own copy of the user
// fixture database, named in the configuration as the naming mode requires.
TestServer::TestServer(Tier tier) : tier_(EveryServerIsTheBinary() ? Tier::kBinary : tier), port_(FreePort()) {
  CreateFixtureDatabase(Schema::kUser, UserDatabase());
  NameUserDatabase();
  if (ThroughDatabaseServer()) config_["FileLocaliViaServer"] = "1";
  config_["Porta"] = std::to_string(port_);
}

TestServer::~TestServer() {
  // Errors are swallowed because a destructor must not throw; the alias is removed only after the
  // server has stopped.
  try {
    Stop();
    if (!alias_.empty()) RemoveServerAlias(alias_);
  } catch (...) {
  }
}

// In the embedded run ServedName returns the plain path, so kEmbedded and kText write the same
// key.
void TestServer::NameUserDatabase() {
  switch (Naming()) {
    case DatabaseNaming::kEmbedded:
    case DatabaseNaming::kText:
      config_["PercorsoDatabase"] = ServedName(UserDatabase());
      break;
    case DatabaseNaming::kServerAndPath:
      config_["Nome Server"] = DatabaseServer();
      config_["PercorsoDatabase"] = UserDatabase();
      break;
    case DatabaseNaming::kServerAndAlias:
      // The alias is the folder's last component with dashes made underscores, so
      // "varnek-test-123" becomes "varnek_test_123".
      alias_ = Folder().filename().string();
      std::replace(alias_.begin(), alias_.end(), '-', '_');
      AddServerAlias(alias_, UserDatabase());
      config_["Nome Server"] = DatabaseServer();
      config_["Alias"] = alias_;
      break;
  }
}

// The database name as the server's own settings give it: "host/port:alias" with an alias,
// otherwise the served path.
std::string TestServer::UserDatabaseName() const {
  return alias_.empty() ? ServedName(UserDatabase()) : DatabaseServer() + ":" + alias_;
}

// A value of nullopt keeps the key but leaves it out of the ini. Setting PercorsoDatabase drops
// Alias, so the two never appear together.
void TestServer::SetConfig(const std::string& key, std::optional<std::string> value) {
  if (key == "PercorsoDatabase") config_.erase("Alias");
  config_[key] = std::move(value);
  // A port set by the test is kept: Start will not swap it for another one when the bind fails,
  // and requests follow it; a value that is not a number gives port 0.
  if (key == "Porta") port_chosen_here_ = false;
  if (key == "Porta" && config_[key]) port_ = std::atoi(config_[key]->c_str());
}

void TestServer::WriteIni() {
  // A single [CONFIG] section with CRLF line endings; keys whose value is nullopt are skipped.
  std::string text = "[CONFIG]\r\n";
  for (const auto& [key, value] : config_)
    if (value) text += key + "=" + *value + "\r\n";
  WriteFile(Folder() / "ParametriVarnek.ini", text);
}

// The server works in the folder of its executable, so it runs from a link (or copy) placed there.
void TestServer::PlaceExecutable() {
  const fs::path target = Folder() / kExecutable;
  // An existing executable is kept, so relaunches reuse it.
  if (fs::exists(target)) return;
  std::error_code error;
  fs::create_hard_link(BinaryPath(kExecutable), target, error);
  // A copy is made when a hard link cannot be created, for example across file systems.
  if (error) fs::copy_file(BinaryPath(kExecutable), target);
}

// The ini is written only when write_ini_ is set.
void TestServer::Launch(const std::vector<std::string>& arguments) {
  if (write_ini_) WriteIni();
  PlaceExecutable();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  const std::string out = File(kStdout), err = File(kStderr);
  // Output is appended, so a relaunch keeps the earlier attempt's lines for Output().
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // The test process ignores SIGPIPE and may block signals; the server starts from the defaults.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int signal : {SIGPIPE, SIGINT, SIGTERM}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const std::string program = (Folder() / kExecutable).string();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // The server inherits this environment, including the Firebird variables set by
  // SetUpFirebirdEnvironment.
  const int error = posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) throw std::runtime_error("cannot start " + program);
  // Clears the previous run's status, so an old exit is not reported for the new process.
  exit_status_.reset();
}

bool TestServer::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  // Reaps the child without blocking and records its status; pid_ becomes -1, so later calls
  // return false at once.
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    exit_status_ = ExitStatusOf(status);
    pid_ = -1;
    return false;
  }
  return true;
}

void TestServer::Start() {
  // The in-process tier has no port and no readiness wait: the app is ready once it is
  // constructed.
  if (tier_ == Tier::kInProcess) {
    WriteIni();
    in_process_ = std::make_unique<InProcessApp>(Folder());
    return;
  }
  Launch();
  // A single 10-second deadline covers the whole start, relaunches included; each readiness probe
  // may take up to 2 seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (int relaunches = 0; std::chrono::steady_clock::now() < deadline;) {
    if (!Running()) {
      // Another process took the port between its choice and the server's bind: try another one.
      if (port_chosen_here_ && relaunches++ < 3 && Output().find("cannot listen") != std::string::npos) {
        port_ = FreePort();
        config_["Porta"] = std::to_string(port_);
        Launch();
        continue;
      }
      throw std::runtime_error("the server ended at start (status " + std::to_string(exit_status_.value_or(-1)) +
                               "):\n" + Output());
    }
    if (Exchange(port_, "GET", kReadyPath, {}, {{"Accept", "*/*"}}, std::chrono::seconds(2)).status == 200) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Stop();
  throw std::runtime_error("the server did not answer within 10 s:\n" + Output());
}

// Polls every 20 ms. Returns nullopt if the server still runs at the deadline; a server never
// launched returns whatever status is stored, possibly nullopt.
std::optional<int> TestServer::WaitExit(int timeout_seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  while (Running()) {
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return exit_status_;
}

int TestServer::Stop(int timeout_seconds) {
  // The in-process app is destroyed first; for the binary, SIGTERM gets timeout_seconds to work,
  // then SIGKILL and a blocking wait. Returns -1 when no status was ever recorded, and repeated
  // calls return the stored status.
  in_process_.reset();
  if (Running()) {
    kill(pid_, SIGTERM);
    if (!WaitExit(timeout_seconds)) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
      exit_status_ = ExitStatusOf(status);
      pid_ = -1;
    }
  }
  return exit_status_.value_or(-1);
}

// Both captured streams, each under a heading such as "--- stdout.txt", for the messages of failed
// starts.
std::string TestServer::Output() const {
  std::string text;
  for (const char* name : {kStdout, kStderr})
    if (fs::exists(File(name))) text += std::string("--- ") + name + "\n" + ReadFile(File(name));
  return text;
}

HttpReply TestServer::Get(const std::string& path, const Headers& headers) { return Send("GET", path, {}, headers); }

HttpReply TestServer::Post(const std::string& path, const std::string& body, const Headers& headers) {
  return Send("POST", path, body, headers);
}

HttpReply TestServer::Send(const std::string& method, const std::string& path, const std::string& body,
                           const Headers& headers) {
  // The in-process app, when present, takes the request directly; otherwise it goes over HTTP with
  // a 60-second timeout.
  if (in_process_) return in_process_->Send(method, path, body, headers);
  return Exchange(port_, method, path, body, headers, std::chrono::seconds(60));
}

}  // namespace varnek::test
