// The operations endpoints, the request ids and the access log, through the real server binary.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/OpsRoutes.h"
#include "support/TestEnvironment.h"
#include "support/TestServer.h"

namespace varnek::app {
namespace {

using namespace std::chrono_literals;
using test::HttpReply;
using test::TestServer;

// The user row the suite inserts before starting the server; the login test posts these
// credentials and then checks that the password never reaches the access log.
constexpr const char* kUser = "Mario";
constexpr const char* kPassword = "Pw-S3greta";

// One sample line of the text format.
struct MetricSample {
  std::string name;
  // Label names mapped to their unescaped values; a sample written without braces keeps this map
  // empty.
  std::map<std::string, std::string> labels;
  // Filled by std::stod from the value text, so "+Inf" becomes infinity and "NaN" becomes NaN.
  double value = 0;
};

// The text format read line by line: HELP and TYPE comments, and samples `name{label="value",...} value`, label
// values with their escapes. Fails the test on any other line, and on a sample whose family has no HELP and TYPE.
std::vector<MetricSample> ParseMetrics(const std::string& text) {
  // HELP or TYPE, then a metric name, then free text; only the name (group 2) is kept, to check
  // later samples against it.
  const std::regex comment(R"(# (HELP|TYPE) ([a-zA-Z_:][a-zA-Z0-9_:]*) (.*))");
  // Group 1 is the name, group 3 the text inside the braces and group 4 the value. An optional
  // integer timestamp may follow; it is matched but not read. The braces group is greedy, so it
  // runs to the last closing brace on the line.
  const std::regex sample(R"(([a-zA-Z_:][a-zA-Z0-9_:]*)(\{(.*)\})? ([^ ]+)( -?[0-9]+)?)");
  // One label pair: a name, then a quoted value in which a backslash may only come before a quote,
  // a backslash or n, then a comma or the end of the text. Consuming the comma lets the next
  // search start right at the next name.
  const std::regex label(R"(([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\]|\\["\\n])*)\"(,|$))");
  // The value token is checked apart from the sample pattern, whose group 4 would accept any run
  // without spaces; only decimals, exponents, signed Inf and NaN pass.
  const std::regex value(R"([-+]?([0-9.]+(e[-+]?[0-9]+)?|Inf)|NaN)");
  // Families are recorded as their comment lines are read, so a sample counts only if its family's
  // HELP and TYPE came earlier in the text.
  std::set<std::string> helped, typed;
  std::vector<MetricSample> samples;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    SCOPED_TRACE(line);
    std::smatch match;
    if (line.empty()) continue;
    if (std::regex_match(line, match, comment)) {
      (match[1] == "HELP" ? helped : typed).insert(match[2]);
      continue;
    }
    // A line that is neither a comment nor a sample with a valid value fails the test but is
    // skipped, so one bad line does not hide the checks on the lines after it.
    if (!std::regex_match(line, match, sample) || !std::regex_match(match[4].str(), value)) {
      ADD_FAILURE() << "not a sample line";
      continue;
    }
    MetricSample parsed{match[1], {}, std::stod(match[4])};
    const std::string labels = match[3];
    // The label text is walked one pair at a time. match_continuous anchors each search at `at`,
    // so a stray character between pairs fails the parse instead of being skipped. For example,
    // `route="/a",status="200"` matches `route="/a",` and then `status="200"`.
    for (auto at = labels.cbegin(); at != labels.cend();) {
      std::smatch pair;
      if (!std::regex_search(at, labels.cend(), pair, label, std::regex_constants::match_continuous)) {
        ADD_FAILURE() << "malformed labels";
        break;
      }
      // Each backslash and the character after it become that character alone, so `\"` gives a
      // quote and `\\` a backslash.
      parsed.labels[pair[1]] = std::regex_replace(pair[2].str(), std::regex(R"(\\(.))"), "$1");
      at = pair[0].second;
    }
    // Histogram series are declared under their base name:
    // varnek_http_request_duration_seconds_bucket strips to varnek_http_request_duration_seconds,
    // whose HELP and TYPE then cover it.
    const std::string family = std::regex_replace(parsed.name, std::regex("_(bucket|sum|count)$"), "");
    EXPECT_TRUE(helped.count(parsed.name) || helped.count(family)) << "no HELP";
    EXPECT_TRUE(typed.count(parsed.name) || typed.count(family)) << "no TYPE";
    samples.push_back(std::move(parsed));
  }
  return samples;
}

// The value of the sample of that name whose labels include `labels`; 0 when there is none.
double ValueOf(const std::vector<MetricSample>& samples, const std::string& name,
               const std::map<std::string, std::string>& labels) {
  // The first sample of that name whose labels include every given pair is taken. An empty map
  // therefore matches the first sample of the name.
  for (const MetricSample& sample : samples) {
    if (sample.name != name) continue;
    bool all = true;
    // count is checked before at(), so a missing label gives false instead of an exception.
    for (const auto& [key, value] : labels) all = all && sample.labels.count(key) && sample.labels.at(key) == value;
    if (all) return sample.value;
  }
  // An absent series reads as 0, so a counter not yet written still takes part in the before and
  // after comparisons.
  return 0;
}

// An answer is counted once it is written, which its client may see first: a figure is asked for again until it
// shows.
template <class Ready>
bool Eventually(Ready ready) {
  // Up to 100 tries 20 ms apart, about two seconds, before the last try below.
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (ready()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return ready();
}

// An IPv4 address of this host other than loopback, to stand for a client on another host.
std::optional<std::string> OtherLocalAddress() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return std::nullopt;
  std::optional<std::string> found;
  for (ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next) {
    // Interfaces may have no address, and IPv6 entries are left out; only AF_INET entries are cast
    // to sockaddr_in.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof(text));
    if (!IsLoopbackAddress(text)) found = text;
  }
  // The list is freed once a search has started, whether or not an address was found.
  freeifaddrs(list);
  return found;
}

// Sends a bare HTTP/1.1 GET with Connection: close on a raw connection opened with the address in
// `from`, and reads the answer for up to 5 seconds.
HttpReply GetFrom(int port, const std::string& from, const std::string& path) {
  test::RawConnection connection(port, from.c_str());
  connection.Send("GET " + path + " HTTP/1.1\r\nHost: x\r\nAccept: */*\r\nConnection: close\r\n\r\n");
  return test::ParseHttpAnswer(connection.ReadAnswer(5s));
}

TEST(OpsRulesTest, LoopbackClientsAreThoseOfThisHost) {
  const struct Case {
    const char* address;
    bool loopback;
  } cases[] = {{"127.0.0.1", true},  {"127.3.2.1", true},         {"::1", true},       {"::ffff:127.0.0.1", true},
               {"192.0.2.7", false}, {"::ffff:192.0.2.7", false}, {"fd00::1", false},  {"fe80::1%eth0", false},
               {"", false},          {"localhost", false},        {"128.0.0.1", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(IsLoopbackAddress(c.address), c.loopback);
    EXPECT_EQ(Admits(settings::Exposure::kLocal, c.address), c.loopback);
    EXPECT_TRUE(Admits(settings::Exposure::kEveryone, c.address));
    EXPECT_FALSE(Admits(settings::Exposure::kOff, c.address));
  }
  // The text is trimmed and its case ignored. Anything that is not recognised, the empty text
  // included, falls back to kLocal.
  EXPECT_EQ(settings::ExposureFromText(" Tutti "), settings::Exposure::kEveryone);
  EXPECT_EQ(settings::ExposureFromText("NO"), settings::Exposure::kOff);
  for (const char* local : {"locale", "", "tutto", "si"})
    EXPECT_EQ(settings::ExposureFromText(local), settings::Exposure::kLocal);
}

// The server as installed: health and metrics for clients of this host only.
class OpsServerTest : public testing::Test {
 protected:
  // One server serves the whole suite, so its counters and log build up across tests; the tests
  // compare figures before and after instead of reading absolute values.
  static void SetUpTestSuite() {
    server_ = std::make_unique<TestServer>();
    test::ExecSql(server_->UserDatabase(),
                  "INSERT INTO UTENTI (CODICE, NOMEUTENTE, PWDUTENTE, DITTA) VALUES (1, :NOME, :PASSWORD, 'ALFA')",
                  {{"NOME", kUser}, {"PASSWORD", kPassword}});
    server_->Start();
  }
  static void TearDownTestSuite() { server_.reset(); }

  // Each call makes a fresh request, checks the text exposition content type, and parses the body
  // with the HELP and TYPE checks above.
  static std::vector<MetricSample> Metrics() {
    const HttpReply reply = server_->Get("/metrics");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.Header("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
    return ParseMetrics(reply.body);
  }
  static std::string AccessLog() { return test::ReadFile(server_->Folder() / "logs" / "access.log"); }

  static inline std::unique_ptr<TestServer> server_;
};

TEST_F(OpsServerTest, HealthAnswersJsonAndReadinessFollowsTheUserDatabase) {
  HttpReply live = server_->Get("/health/live");
  EXPECT_EQ(live.status, 200);
  EXPECT_EQ(live.Json(), nlohmann::json({{"status", "ok"}}));

  HttpReply ready = server_->Get("/health/ready");
  ASSERT_EQ(ready.status, 200) << ready.body;
  const nlohmann::json figures = ready.Json();
  EXPECT_EQ(figures["status"], "ok");
  EXPECT_EQ(figures["userDatabase"], "ok");
  // Readiness reports every one of these connection pool figures, and at least one attachment made
  // while serving.
  for (const char* key : {"enabled", "inUse", "idle", "attached", "attachFailures", "reused", "discarded", "expired"})
    EXPECT_TRUE(figures["connectionPool"].contains(key)) << key;
  EXPECT_GE(figures["connectionPool"]["attached"].get<int>(), 1);
  EXPECT_TRUE(figures["outsideServices"].is_object());
  // The readiness body must not carry any of these configuration texts.
  for (const char* secret : {"PasswordDB", "quintal07", "utenti.fdb"})
    EXPECT_EQ(ready.body.find(secret), std::string::npos) << secret;

  // A user database that is not there: not ready, and nothing is created in its place; the process still lives.
  const std::string good = server_->UserDatabaseName();
  const std::string missing = server_->File("manca.fdb");
  // The running server is asked again after the ini is rewritten, so readiness must follow the new
  // settings without a restart.
  server_->SetConfig("Nome Server", std::nullopt);
  server_->SetConfig("PercorsoDatabase", missing);
  server_->RewriteIni();
  ready = server_->Get("/health/ready");
  EXPECT_EQ(ready.status, 503);
  EXPECT_EQ(ready.Json()["status"], "unavailable");
  EXPECT_EQ(ready.body.find("manca.fdb"), std::string::npos);
  // The probe must not create the database file it was pointed at.
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_EQ(server_->Get("/health/live").status, 200);

  // The working path is restored so that later tests on the shared server see a ready database.
  server_->SetConfig("PercorsoDatabase", good);
  server_->RewriteIni();
  EXPECT_EQ(server_->Get("/health/ready").status, 200);
}

TEST_F(OpsServerTest, MetricsCountRequestsByRouteOfTheIndex) {
  server_->Get("/health/live");
  const auto live = std::map<std::string, std::string>{{"route", "/health/live"}, {"status", "200"}};
  const auto other = std::map<std::string, std::string>{{"route", "other"}, {"status", "404"}};
  // An answer is counted only after it is written, so the baseline is taken once the first request
  // shows; otherwise it could be counted inside the before and after window.
  ASSERT_TRUE(Eventually([&] { return ValueOf(Metrics(), "varnek_http_requests_total", live) >= 1; }));
  const std::vector<MetricSample> before = Metrics();

  server_->Get("/health/live");
  server_->Get("/Health/LIVE?probe=1");  // the route index ignores case and the query
  // A path with no route is counted under route "other" with status 404.
  server_->Get("/nessuna/rotta/abc");
  ASSERT_TRUE(Eventually([&] {
    const std::vector<MetricSample> after = Metrics();
    // Exactly two more requests show under /health/live, because the mixed-case path with a query
    // is counted there too.
    return ValueOf(after, "varnek_http_requests_total", live) ==
               ValueOf(before, "varnek_http_requests_total", live) + 2 &&
           ValueOf(after, "varnek_http_requests_total", other) > ValueOf(before, "varnek_http_requests_total", other);
  }));

  const std::vector<MetricSample> after = Metrics();
  // No route label carries a raw path: unknown paths appear only as "other", and the mixed-case
  // spelling never gets a series of its own.
  for (const MetricSample& sample : after) {
    const auto route = sample.labels.find("route");
    if (route == sample.labels.end()) continue;
    EXPECT_TRUE(route->second == "other" || route->second.find("nessuna") == std::string::npos) << route->second;
    EXPECT_NE(route->second, "/Health/LIVE");
  }
  // For a histogram, the +Inf bucket holds every observation, so it equals the count.
  EXPECT_EQ(ValueOf(after, "varnek_http_request_duration_seconds_bucket", {{"route", "/health/live"}, {"le", "+Inf"}}),
            ValueOf(after, "varnek_http_request_duration_seconds_count", {{"route", "/health/live"}}));
  for (const char* gauge :
       {"varnek_http_open_connections", "varnek_http_requests_running", "varnek_http_requests_waiting_for_place",
        "varnek_outside_waits", "varnek_http_body_bytes_held", "varnek_db_pool_attachments_in_use",
        "varnek_db_pool_attachments_idle", "varnek_db_pool_attaches_total", "varnek_db_pool_attach_failures_total"}) {
    EXPECT_TRUE(std::any_of(after.begin(), after.end(), [&](const MetricSample& s) { return s.name == gauge; }))
        << gauge;
  }
  EXPECT_GE(ValueOf(after, "varnek_http_open_connections", {}), 1);
}

TEST_F(OpsServerTest, EachRequestHasAnIdAndOneAccessLineWithoutSecrets) {
  // Ids the server makes itself: 16 lowercase hex digits.
  const std::regex made("[0-9a-f]{16}");
  HttpReply login = server_->Post("/user/login?chiave=QUERYSEGRETA",
                                  nlohmann::json({{"Utente", kUser}, {"Password", kPassword}}).dump(),
                                  {{"Accept", "application/json"}, {"X-Request-Id", "login-42.a_b"}});
  EXPECT_EQ(login.status, 200);
  EXPECT_EQ(login.Header("X-Request-Id"), "login-42.a_b");
  // A client id of 65 characters, one with a space, or one with `;`, `=` and quotes is not echoed;
  // the server gives its own id instead.
  for (const std::string& hostile : {std::string(65, 'a'), std::string("due parole"), std::string("x;y=\"1\"")}) {
    SCOPED_TRACE(hostile);
    const std::string id =
        server_->Get("/health/live", {{"Accept", "*/*"}, {"X-Request-Id", hostile}}).Header("X-Request-Id");
    EXPECT_TRUE(std::regex_match(id, made)) << id;
  }
  // Error answers carry one too, those of requests whose head could not be read included.
  EXPECT_TRUE(std::regex_match(server_->Get("/nessuna").Header("X-Request-Id"), made));
  // The header line has no colon, so the head cannot be parsed; the 400 answer still carries a
  // generated id.
  const HttpReply malformed =
      test::ParseHttpAnswer(test::RawHttpExchange(server_->Port(), "GET / HTTP/1.1\r\nBad Field\r\n\r\n"));
  EXPECT_EQ(malformed.status, 400);
  EXPECT_TRUE(std::regex_match(malformed.Header("X-Request-Id"), made));

  ASSERT_TRUE(Eventually([] { return AccessLog().find("id=login-42.a_b") != std::string::npos; })) << AccessLog();
  const std::string log = AccessLog();
  // rfind gives npos when the line is the first in the file, and npos + 1 wraps to 0, which is the
  // start of the file.
  const size_t start = log.rfind('\n', log.find("id=login-42.a_b")) + 1;
  const std::string line = log.substr(start, log.find('\n', start) - start);
  // The path is logged without its query, and the client is the loopback address.
  EXPECT_TRUE(std::regex_search(
      line, std::regex(R"(client=127\.0\.0\.1 method=POST path=/user/login status=200 ms=[0-9.]+ bytes=[0-9]+ )")))
      << line;
  // The whole log is searched: neither the password, nor the query parameter's name, nor its value
  // may appear.
  for (const char* secret : {kPassword, "QUERYSEGRETA", "chiave"})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  // The request whose head could not be read is logged too.
  ASSERT_TRUE(Eventually([] { return AccessLog().find(" status=400 ") != std::string::npos; }));
}

TEST_F(OpsServerTest, ClientsOfAnotherHostAreRefused) {
  const std::optional<std::string> other = OtherLocalAddress();
  if (!other) GTEST_SKIP() << "this host has no address but loopback (the rule's table covers it)";
  for (const char* path : {"/health/live", "/health/ready", "/metrics"}) {
    SCOPED_TRACE(path);
    // The same path is refused with 403 from the other address and answered with 200 from
    // loopback.
    EXPECT_EQ(GetFrom(server_->Port(), *other, path).status, 403);
    EXPECT_EQ(GetFrom(server_->Port(), "127.0.0.1", path).status, 200);
  }
}

// A server of its own, whose settings turn health off and open metrics to every client; turned-off
// endpoints answer 404, as if they did not exist.
TEST(OpsSettingsTest, EndpointsTurnedOffAreUnknownAndOpenedOnesServeEveryClient) {
  TestServer server;
  server.SetConfig("Salute", "no");
  server.SetConfig("Metriche", "tutti");
  server.Start();
  EXPECT_EQ(server.Get("/health/live").status, 404);
  EXPECT_EQ(server.Get("/health/ready").status, 404);
  EXPECT_EQ(server.Get("/metrics").status, 200);
  // The check from another host runs only where such an address exists.
  if (const std::optional<std::string> other = OtherLocalAddress()) {
    EXPECT_EQ(GetFrom(server.Port(), *other, "/metrics").status, 200);
  }
}

}  // namespace
}  // namespace varnek::app
