// Hostile traffic against the real server binary: crowds of idle and slow connections, routes stuck on a relay
// that never answers, compressed bodies, header floods and framing faults. Whatever one client does, a normal
// request beside it must still be answered promptly.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/beast/zlib/deflate_stream.hpp>
#include <boost/crc.hpp>
#include <nlohmann/json.hpp>

#include "support/CompanyServer.h"
#include "support/TestServer.h"

namespace varnek::host {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::HttpReply;
using test::ParseHttpAnswer;
using test::RawConnection;

// Generous: on a loaded machine the connection test answers in milliseconds.
constexpr auto kPrompt = 2s;
// Bound for answers the test waits on; a server that never answers fails the case instead of hanging it.
constexpr auto kAnswerWait = 5s;

// This route reaches no database, so how long it takes reflects only the server's own
// responsiveness; its fixed body is kConnectionTestAnswer.
constexpr const char* kConnectionTest =
    "GET /connessione/TestConnessioneZelvoQim HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n\r\n";
constexpr const char* kConnectionTestAnswer = "ZelvoQimRestDemo01";

// These are the credentials of the one user that SetUpTestSuite inserts as CODICE 1, so
// LoginAnswer(1, kCompany) is the expected reply to LoginRequest().
constexpr const char* kUser = "Mario";
constexpr const char* kPassword = "Segreta";
constexpr const char* kCompany = "ALFA SRL";

// A POST with a JSON body (Content-Length set here) and extra header lines, each ending in CR LF.
std::string JsonPost(const std::string& path, const std::string& body, const std::string& headers = "") {
  // Content-Length is the byte count of the body as sent, so for the gzip case it counts the
  // compressed bytes, not the inflated text.
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: application/json\r\n" + headers +
         "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string LoginBody(const std::string& user, const std::string& password) {
  return nlohmann::json({{"Utente", user}, {"Password", password}}).dump();
}

std::string LoginRequest(const std::string& headers = "") {
  return JsonPost("/user/login", LoginBody(kUser, kPassword), headers);
}

// The answer is built by hand and compared byte for byte. For example, LoginAnswer(1, "ALFA SRL")
// gives {"Status":"1","Messaggio":"","UserId":1,"Ditta":"ALFA SRL"}, so the server's key order and
// spacing must match exactly.
std::string LoginAnswer(int user, const std::string& company) {
  return R"({"Status":"1","Messaggio":"","UserId":)" + std::to_string(user) + R"(,"Ditta":")" + company + "\"}";
}

// One request on a fresh connection; the answer and how long it took to arrive.
HttpReply TimedExchange(int port, const std::string& request, Clock::duration& waited) {
  // The clock starts before connecting, so the measured time covers connecting, sending and
  // reading. ReadAnswer waits at most kAnswerWait, so a server that never answers still ends the
  // exchange.
  const auto started = Clock::now();
  RawConnection connection(port);
  connection.Send(request);
  HttpReply reply = ParseHttpAnswer(connection.ReadAnswer(kAnswerWait));
  waited = Clock::now() - started;
  return reply;
}

void ExpectConnectionTestPrompt(int port) {
  Clock::duration waited{};
  const HttpReply reply = TimedExchange(port, kConnectionTest, waited);
  EXPECT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.body, kConnectionTestAnswer);
  EXPECT_LT(waited, kPrompt);
}

void ExpectLoginPrompt(int port, int user, const std::string& company) {
  Clock::duration waited{};
  const HttpReply reply = TimedExchange(port, LoginRequest(), waited);
  EXPECT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.body, LoginAnswer(user, company));
  EXPECT_LT(waited, kPrompt);
}

// Counts every occurrence of the status-line prefix in the raw bytes. Each search restarts one
// byte past the last hit, and a body that contained the prefix would be counted too.
size_t CountAnswers(const std::string& raw) {
  size_t count = 0;
  for (size_t at = raw.find("HTTP/1.1 "); at != std::string::npos; at = raw.find("HTTP/1.1 ", at + 1)) ++count;
  return count;
}

// A gzip stream that inflates to `text` followed by `padding` spaces: about a thousand times its own size.
std::string GzipBomb(const std::string& text, size_t padding) {
  // With padding 16 << 20, the text is followed by 16777216 spaces. The output buffer is
  // plain.size() / 500 + 1024, about 34578 bytes, which is room enough because a run of one byte
  // shrinks about a thousand-fold.
  const std::string plain = text + std::string(padding, ' ');
  std::string deflated(plain.size() / 500 + 1024, '\0');
  boost::beast::zlib::deflate_stream deflater;
  // Level 9, a 15-bit window and memory level 8 give the deflate data only; the gzip header and
  // trailer are added by hand around it.
  deflater.reset(9, 15, 8, boost::beast::zlib::Strategy::normal);
  boost::beast::zlib::z_params stream;
  stream.next_in = plain.data();
  stream.avail_in = plain.size();
  stream.next_out = deflated.data();
  stream.avail_out = deflated.size();
  boost::system::error_code error;
  deflater.write(stream, boost::beast::zlib::Flush::finish, error);
  // A finish flush must consume all the input. An end_of_stream code is not treated as a failure,
  // but any other error is.
  if (stream.avail_in != 0 || (error && error != boost::beast::zlib::error::end_of_stream))
    throw std::runtime_error("deflate failed: " + error.message());
  // The buffer was sized generously, so it is trimmed to the bytes the deflater actually wrote.
  deflated.resize(stream.total_out);

  boost::crc_32_type crc;
  crc.process_bytes(plain.data(), plain.size());
  const auto little_endian = [](uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
    return bytes;
  };
  const std::string header("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03", 10);  // deflate, no name, Unix
  // The trailer is the CRC-32 of the inflated data followed by its length, both as four
  // little-endian bytes, as the gzip format requires.
  return header + deflated + little_endian(crc.checksum()) + little_endian(static_cast<uint32_t>(plain.size()));
}

// The server with one user who can log in: every case but the relay shares it.
class HostileTrafficTest : public testing::Test {
 protected:
  // The suite starts one server for all of its cases, so damage left by one case would surface in
  // later ones. That is why the cases check that an ordinary request is still answered promptly.
  static void SetUpTestSuite() {
    server_ = std::make_unique<test::TestServer>();
    test::ExecSql(server_->UserDatabase(),
                  "INSERT INTO UTENTI (CODICE, NOMEUTENTE, PWDUTENTE, DITTA) VALUES (1, :NOME, :PASSWORD, :DITTA)",
                  {{"NOME", kUser}, {"PASSWORD", kPassword}, {"DITTA", kCompany}});
    server_->Start();
  }
  // Resetting the pointer destroys the TestServer once, after the last case of the suite.
  static void TearDownTestSuite() { server_.reset(); }

  static int Port() { return server_->Port(); }

  // An inline static member needs no definition outside the class.
  static inline std::unique_ptr<test::TestServer> server_;
};

TEST_F(HostileTrafficTest, IdleKeepAliveConnectionsDoNotHoldBackANewRequest) {
  // The silent connections never send a byte. The kept-alive connections send one request, read
  // its answer and then stay open, so 300 connections are held while new requests are checked.
  constexpr int kSilent = 150, kKeptAlive = 150;
  std::vector<RawConnection> silent, kept_alive;
  for (int i = 0; i < kSilent; ++i) silent.emplace_back(Port());
  for (int i = 0; i < kKeptAlive; ++i) {
    RawConnection& connection = kept_alive.emplace_back(Port());
    ASSERT_TRUE(connection.Send(kConnectionTest));
  }
  // Every answer is read first, so each kept connection has been served once before it sits idle.
  for (RawConnection& connection : kept_alive)
    ASSERT_EQ(ParseHttpAnswer(connection.ReadAnswer(kAnswerWait)).body, kConnectionTestAnswer);

  ExpectConnectionTestPrompt(Port());
  ExpectLoginPrompt(Port(), 1, kCompany);
  // The kept connections still serve their next request.
  ASSERT_TRUE(kept_alive.back().Send(kConnectionTest));
  EXPECT_EQ(ParseHttpAnswer(kept_alive.back().ReadAnswer(kAnswerWait)).body, kConnectionTestAnswer);
}

TEST_F(HostileTrafficTest, SlowHeaderBlocksDoNotHoldBackANewRequest) {
  constexpr int kSlow = 100, kRounds = 5;
  std::vector<RawConnection> slow;
  for (int i = 0; i < kSlow; ++i) {
    RawConnection& connection = slow.emplace_back(Port());
    // The header block stops in the middle of a value, so the server can never finish reading it
    // and must keep waiting for the rest.
    ASSERT_TRUE(connection.Send("POST /user/login HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "));
  }
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    std::this_thread::sleep_for(500ms);
    // One more byte on every connection each round keeps each header block growing slowly for
    // about 2.5 s over the five rounds.
    for (RawConnection& connection : slow) connection.Send("a");
    ExpectConnectionTestPrompt(Port());
  }
  ExpectLoginPrompt(Port(), 1, kCompany);
}

TEST_F(HostileTrafficTest, CompressedBodyIsRefusedWithoutInflating) {
  // Inflated, the body would be a valid login: a 200 would mean the server inflated it.
  const std::string bomb = GzipBomb(LoginBody(kUser, kPassword), 16 << 20);
  // The request stays under 64 KiB while inflating it would produce more than 16 MiB.
  ASSERT_LT(bomb.size(), 64u << 10);
  RawConnection connection(Port());
  connection.Send(JsonPost("/user/login", bomb, "Content-Encoding: gzip\r\n"));
  // Refusing the body is expected to close the connection, so the read continues until the peer
  // closes, bounded by kAnswerWait.
  const HttpReply reply = ParseHttpAnswer(connection.ReadUntilClosed(kAnswerWait));
  EXPECT_EQ(reply.status, 415) << reply.body;
  EXPECT_EQ(reply.Json()["classname"], "EUnsupportedEncoding");
  EXPECT_TRUE(connection.Closed());
  ExpectConnectionTestPrompt(Port());
}

TEST_F(HostileTrafficTest, HeaderFloodIsRefusedWith431OrCut) {
  struct Case {
    const char* name;
    std::string header_lines;
  };
  std::string short_lines;
  // Each line is 6 bytes, so the flood is about 600000 bytes of headers; the second case puts
  // 1048576 bytes into a single line.
  for (int i = 0; i < 100000; ++i) short_lines += "X: y\r\n";
  const Case cases[] = {
      {"100000 short header lines", short_lines},
      {"one header line of 1 MiB", "X-Long: " + std::string(1 << 20, 'a') + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawConnection connection(Port());
    // The server may refuse and close while the flood is still being written.
    connection.Send(JsonPost("/user/login", LoginBody(kUser, kPassword), c.header_lines));
    const std::string raw = connection.ReadUntilClosed(kAnswerWait);
    EXPECT_TRUE(connection.Closed());
    // An empty read means the server cut the connection without answering, which the test accepts;
    // any bytes that did arrive must be a 431.
    if (!raw.empty()) {
      EXPECT_EQ(ParseHttpAnswer(raw).status, 431) << raw.substr(0, 300);
    }
    ExpectConnectionTestPrompt(Port());
  }
}

TEST_F(HostileTrafficTest, FramingFaultsAreRefusedWith400AndCloseTheConnection) {
  struct Case {
    const char* name;
    std::string head_lines;  // after the request line and Host
    std::string body;
  };
  // Each case frames the body in a way that different parsers could read differently: a duplicated
  // length, even an equal one, chunked encoding beside a length, a signed length, a line with no
  // colon, or a folded line. Each must get a 400.
  const Case cases[] = {
      {"two different Content-Length", "Content-Length: 2\r\nContent-Length: 3\r\n", "{} "},
      {"two equal Content-Length", "Content-Length: 2\r\nContent-Length: 2\r\n", "{}"},
      {"Transfer-Encoding with Content-Length", "Transfer-Encoding: chunked\r\nContent-Length: 7\r\n",
       "2\r\n{}\r\n0\r\n\r\n"},
      {"signed Content-Length", "Content-Length: +2\r\n", "{}"},
      {"header line without colon", "X-No-Colon\r\nContent-Length: 2\r\n", "{}"},
      {"obs-fold", "X-Folded: a\r\n b\r\nContent-Length: 2\r\n", "{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawConnection connection(Port());
    // A second request behind the faulty one: a server reading the framing loosely would answer it too.
    connection.Send("POST /user/login HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: application/json\r\n" + c.head_lines +
                    "\r\n" + c.body + kConnectionTest);
    const std::string raw = connection.ReadUntilClosed(kAnswerWait);
    EXPECT_TRUE(connection.Closed());
    EXPECT_EQ(ParseHttpAnswer(raw).status, 400) << raw;
    // Exactly one status line may appear: the connection test sent after the faulty body must go
    // unanswered, because the connection closes first.
    EXPECT_EQ(CountAnswers(raw), 1u) << raw;
    ExpectConnectionTestPrompt(Port());
  }
}

TEST_F(HostileTrafficTest, PipelinedRequestsAreAnsweredInOrder) {
  RawConnection connection(Port());
  // The login reaches the database, the connection test does not: answered out of order, it would come first.
  ASSERT_TRUE(connection.Send(LoginRequest() + kConnectionTest));
  const HttpReply first = ParseHttpAnswer(connection.ReadAnswer(kAnswerWait));
  const HttpReply second = ParseHttpAnswer(connection.ReadAnswer(kAnswerWait));
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.body, LoginAnswer(1, kCompany));
  EXPECT_EQ(second.status, 200);
  EXPECT_EQ(second.body, kConnectionTestAnswer);
}

TEST_F(HostileTrafficTest, RangeOnAPostIsIgnored) {
  RawConnection connection(Port());
  connection.Send(LoginRequest("Range: bytes=0-3\r\n"));
  const HttpReply reply = ParseHttpAnswer(connection.ReadAnswer(kAnswerWait));
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, LoginAnswer(1, kCompany));
  // The complete login body and an empty Content-Range show that the Range header changed nothing
  // in the answer.
  EXPECT_EQ(reply.Header("Content-Range"), "");
}

TEST_F(HostileTrafficTest, UnreadableJsonBodiesAnswerAShortErrorObject) {
  struct Case {
    const char* name;
    std::string path;
    std::string body;
    const char* message_start;
  };
  const Case cases[] = {
      {"NUL byte", "/user/login", std::string(R"({"Utente":"Mario)") + '\0' + R"(","Password":"Segreta"})",
       "Invalid body"},
      {"number out of range", "/Shelly/Comando", R"({"UtenteId":1e400,"Ditta":"ALFA SRL","Pulsante":"A"})",
       "[json.exception.out_of_range"},
      // The parser quotes the unterminated string it read.
      {"long unterminated string", "/user/login", R"({"Utente":")" + std::string(100000, 'x'),
       "[json.exception.parse_error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawConnection connection(Port());
    connection.Send(JsonPost(c.path, c.body));
    const HttpReply reply = ParseHttpAnswer(connection.ReadAnswer(kAnswerWait));
    ASSERT_EQ(reply.status, 400) << reply.body.substr(0, 300);
    const nlohmann::json error = reply.Json();
    EXPECT_EQ(error["classname"], "EInvalidBody");
    const std::string message = error["message"];
    // rfind with a start position of 0 only matches at the very beginning, so this is a
    // starts-with test.
    EXPECT_EQ(message.rfind(c.message_start, 0), 0u) << message;
    EXPECT_LE(message.size(), 203u) << message;  // 200 characters and "..."
    // The unterminated string is 100000 bytes, so the whole body staying under 1 KiB shows the
    // quoted input was cut short.
    EXPECT_LT(reply.body.size(), 1024u);
  }
  ExpectConnectionTestPrompt(Port());
}

TEST_F(HostileTrafficTest, DeclaredBodyAboveTheLimitIsRefusedBeforeItIsSent) {
  RawConnection connection(Port());
  connection.Send(
      "POST /user/login HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: application/json\r\n"
      "Content-Type: application/json\r\nContent-Length: 104857601\r\n\r\n");
  const std::string raw = connection.ReadUntilClosed(kAnswerWait);
  const HttpReply reply = ParseHttpAnswer(raw);
  EXPECT_EQ(reply.status, 413) << raw;
  // The answer repeats the limit as 102400 KiB, which is the figure the declared length exceeds by
  // one byte.
  EXPECT_EQ(reply.body, "Request size exceeded the max allowed size [102400 KiB] (1)");
  EXPECT_TRUE(connection.Closed());
  ExpectConnectionTestPrompt(Port());
}

// A relay that takes connections and never answers them: each command waits on it until its own deadline.
class SilentRelay {
 public:
  // Binding port 0 on loopback lets the system pick a free port, which getsockname then reads
  // back.
  SilentRelay() : listener_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(listener_, 256) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("cannot listen for the silent relay");
    port_ = ntohs(address.sin_port);
    // A thread of its own keeps accepting, so connections do not pile up in the backlog. Each
    // command then connects and waits for a reply that never comes.
    acceptor_ = std::thread([this] { AcceptUntilStopped(); });
  }
  ~SilentRelay() {
    // stop_ is set before the join, and the acceptor checks it at least every 50 ms. The sockets
    // are closed only after the join, because the thread pushes into connections_.
    stop_ = true;
    acceptor_.join();
    for (int connection : connections_) ::close(connection);
    ::close(listener_);
  }

  int Port() const { return port_; }
  size_t Accepted() {
    std::lock_guard lock(mutex_);
    return connections_.size();
  }

 private:
  void AcceptUntilStopped() {
    while (!stop_) {
      pollfd wait{listener_, POLLIN, 0};
      // The 50 ms limit on poll lets the loop notice stop_; after a time-out or an error it simply
      // loops again.
      if (::poll(&wait, 1, 50) <= 0) continue;
      const int connection = ::accept(listener_, nullptr, nullptr);
      std::lock_guard lock(mutex_);
      // A failed accept is dropped rather than counted, so Accepted() reports only open
      // connections.
      if (connection >= 0) connections_.push_back(connection);
    }
  }

  int listener_;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<int> connections_;
  std::thread acceptor_;
};

TEST(HostileRelayTest, CommandsWaitingOnASilentRelayHoldBackNeitherRequestsNorTheStop) {
  constexpr size_t kCommands = 70;  // more than the 64 workers
  SilentRelay relay;
  test::CompanyServer company(test::Tier::kBinary);
  company.AddUser(1, kUser, "");
  // AddUser is given an empty password, and this update then sets the shared one so that
  // LoginRequest() succeeds.
  test::ExecSql(company.Server().UserDatabase(), "UPDATE UTENTI SET PWDUTENTE = :PASSWORD WHERE CODICE = 1",
                {{"PASSWORD", kPassword}});
  company.AddControl(1, "SILENTE", "shellyaccendi", "127.0.0.1:" + std::to_string(relay.Port()));
  test::TestServer& server = company.Server();
  server.Start();

  const std::string command = JsonPost(
      "/Shelly/Comando",
      nlohmann::json({{"UtenteId", 1}, {"Ditta", test::CompanyServer::kCompany}, {"Pulsante", "SILENTE"}}).dump());
  std::vector<RawConnection> waiting;
  for (size_t i = 0; i < kCommands; ++i) {
    RawConnection& connection = waiting.emplace_back(server.Port());
    ASSERT_TRUE(connection.Send(command));
  }
  // All 70 commands, six more than the worker count, must reach the relay within 10 s.
  const auto deadline = Clock::now() + 10s;
  while (relay.Accepted() < kCommands && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(relay.Accepted(), kCommands) << "commands that reached the relay";

  ExpectConnectionTestPrompt(server.Port());
  ExpectLoginPrompt(server.Port(), 1, test::CompanyServer::kCompany);
  // A 10 ms read must return nothing on every waiting connection: the commands are still stuck
  // while the other requests are being served.
  for (RawConnection& connection : waiting) EXPECT_EQ(connection.ReadAnswer(10ms), "") << "answered before the stop";

  const auto stopping = Clock::now();
  // Stop is allowed 15 s, but the stop must take under 12 s even with 70 commands still waiting on
  // the relay.
  EXPECT_EQ(server.Stop(15), 0) << server.Output();
  EXPECT_LT(Clock::now() - stopping, 12s);
  // The cancelled waits end as failed commands: every client gets its answer before the process ends.
  for (RawConnection& connection : waiting) {
    const HttpReply reply = ParseHttpAnswer(connection.ReadUntilClosed(1s));
    EXPECT_EQ(reply.status, 200);
    // A cancelled command answers with HTTP 200 and Status "-1", not with an HTTP error code.
    EXPECT_EQ(reply.body, R"({"Status":"-1","Messaggio":""})");
    EXPECT_TRUE(connection.Closed());
  }
}

}  // namespace
}  // namespace varnek::host
