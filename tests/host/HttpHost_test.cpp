// The host in this process with routes of its own: body rules, failures escaping an action, size limits and
// the limit of requests in progress.
#include "host/HttpHost.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "common/HttpErrors.h"
#include "common/Request.h"
#include "common/Response.h"
#include "host/JsonRoutes.h"
#include "host/http/WorkerPool.h"
#include "support/TestServer.h"

namespace varnek::host {
namespace {

using test::HttpReply;
using test::ParseHttpAnswer;
using test::RawHttpExchange;

// Adds the "Barcode" property to whatever the base Request visits; the echo route also reads
// user_id and company from the base.
struct EchoRequest : Request {
  std::string barcode;
  template <class V>
  void Fields(V& v) {
    // The base fields are visited first, so they come before "Barcode" when the object is written
    // or read.
    Request::Fields(v);
    v("Barcode", barcode);
  }
};

// Built with Outcome::kSuccess, which the served reply writes as "Status":"1" with an empty
// "Messaggio", ahead of its own three properties.
struct EchoResponse : Response {
  EchoResponse() : Response(Outcome::kSuccess) {}
  int user_id = 0;
  std::string company, barcode;
  template <class V>
  void Fields(V& v) {
    // The visiting order sets the property order of the reply: Status, Messaggio, UtenteId, Ditta,
    // Barcode, as the BodyRules test expects.
    Response::Fields(v);
    v("UtenteId", user_id);
    v("Ditta", company);
    v("Barcode", barcode);
  }
};

// The body limit of the shared host, in bytes; the 413 messages print it as "[2 KiB]".
constexpr size_t kLimit = 2048;

// Every route sits under "/prova". The echo route copies three fields back. Three POST routes
// throw a different kind of failure each, and one GET answers plain text. The 503 test reuses this
// table and adds a slow route to it.
RouteTable TestRoutes() {
  RouteTable table;
  auto probe = table.Controller("/prova");
  Post(probe, "/echo", [](const EchoRequest& request) {
    EchoResponse response;
    response.user_id = request.user_id;
    response.company = request.company;
    response.barcode = request.barcode;
    return response;
  });
  // An OperationError is expected to come back as a 500 with classname "EOperationError".
  Post(probe, "/operazione", [](const Request&) -> Response { throw OperationError("Operazione non riuscita"); });
  // An HttpError keeps its own status, here 404, and comes back with classname "EHttpError".
  Post(probe, "/file", [](const Request&) -> Response { throw HttpError(404, "File non trovato"); });
  // A standard library exception is expected to come back as a 500, with its type name as the
  // classname.
  Post(probe, "/libreria", [](const Request&) -> Response { throw std::out_of_range("indice fuori intervallo"); });
  Get(
      probe, "/testo", [] { return TextAnswer("ok"); }, kMediaText);
  return table;
}

class HostActionTest : public testing::Test {
 protected:
  // Four workers and the 2048-byte body limit are shared by every test in the suite. Binding to
  // port 0 lets the system pick a free port, which Port() reads back later. Start follows Bind.
  static void SetUpTestSuite() {
    HostOptions options;
    options.server.workers = 4;
    options.server.max_body = kLimit;
    host_ = std::make_unique<HttpHost>(options, TestRoutes());
    host_->Bind("127.0.0.1", 0);
    host_->Start();
  }
  static void TearDownTestSuite() { host_.reset(); }

  // One request with exactly these header lines (each ending in CR LF) and body.
  static HttpReply Post(const std::string& path, const std::string& headers, const std::string& body) {
    // Content-Length is computed from the body, so the declared length always matches what is
    // sent. "Connection: close" asks the server to end the connection after its one answer.
    const std::string request = "POST " + path + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n" + headers +
                                "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return ParseHttpAnswer(RawHttpExchange(host_->Port(), request));
  }

  // Static inline, so every test in the suite uses the same host without a definition outside the
  // class.
  static inline std::unique_ptr<HttpHost> host_;
};

TEST_F(HostActionTest, BodyRules) {
  struct Case {
    std::string headers;
    std::string body;
    int status;
    // This is the "message" of the expected error object; classname is compared only when message
    // is not null.
    const char* message;  // of the error object; null for a served request
    const char* classname;
  };
  const std::string echo = R"({"UtenteId":3,"Ditta":"DEMO SRL","Barcode":"ABC","Ignota":1})";
  // The media type is compared without case, and its parameters do not count. A well-formed type
  // other than JSON gives a 500, and the message repeats the type with the space before ";"
  // removed. An empty or blank body gives a 400. A JSON value that is not an object gives a 500. A
  // wrong property type or an unparseable Content-Type gives a 400.
  const Case cases[] = {
      {"", echo, 200, nullptr, nullptr},  // no Content-Type reads as JSON
      {"Content-Type: application/json\r\n", echo, 200, nullptr, nullptr},
      {"Content-Type: Application/JSON; charset=UTF-8\r\n", echo, 200, nullptr, nullptr},
      {"Content-Type: text/plain\r\n", echo, 500, "Body ContentType \"text/plain\" not supported", "EUnsupportedBody"},
      {"Content-Type: text/plain; charset=utf-8\r\n", echo, 500,
       "Body ContentType \"text/plain;charset=utf-8\" not supported", "EUnsupportedBody"},
      {"Content-Type: application/json\r\n", "", 400, "Invalid body", "EInvalidBody"},
      {"", "  \r\n", 400, "Invalid body", "EInvalidBody"},
      {"", "[]", 500, "Body is not a JSON object", "EUnsupportedBody"},
      {"", "\"testo\"", 500, "Body is not a JSON object", "EUnsupportedBody"},
      {"", R"({"UtenteId":"tre"})", 400, "Property \"UtenteId\": expected integer, found string \"tre\"",
       "EInvalidBody"},
      // A content type the server cannot use is the client's fault, whatever it names.
      {"Content-Type: " + std::string(10240, 'a') + "\r\n", echo, 400, "Body ContentType not valid", "EInvalidBody"},
      {"Content-Type: application/json; x=" + std::string(10240, 'a') + "\r\n", echo, 400, "Body ContentType not valid",
       "EInvalidBody"},
      {"Content-Type: json\r\n", echo, 400, "Body ContentType not valid", "EInvalidBody"},
      {"Content-Type: text/\r\n", echo, 400, "Body ContentType not valid", "EInvalidBody"},
  };
  for (const Case& c : cases) {
    // The headers are cut to 100 characters because two cases carry a header of 10240 characters.
    SCOPED_TRACE(c.headers.substr(0, 100) + c.body);
    // The Accept line is added to every case, so the JSON route always matches and only the body
    // rules decide the answer.
    HttpReply reply = Post("/prova/echo", "Accept: application/json\r\n" + c.headers, c.body);
    // ASSERT stops this iteration on a wrong status before the body checks, and prints the body to
    // show which error came back.
    ASSERT_EQ(reply.status, c.status) << reply.body;
    // Served replies and error objects alike are expected to carry the JSON content type with
    // charset UTF-8.
    EXPECT_EQ(reply.Header("Content-Type"), "application/json; charset=UTF-8");
    if (c.message == nullptr) {
      EXPECT_EQ(reply.body, R"({"Status":"1","Messaggio":"","UtenteId":3,"Ditta":"DEMO SRL","Barcode":"ABC"})");
    } else {
      // The full error object has eight keys: "reasonstring" is "error", "detailedmessage" is
      // empty, "apperrorcode" is 0, "items" is an empty array and "data" is null.
      EXPECT_EQ(reply.Json(), nlohmann::json({{"statuscode", c.status},
                                              {"reasonstring", "error"},
                                              {"message", c.message},
                                              {"classname", c.classname},
                                              {"detailedmessage", ""},
                                              {"apperrorcode", 0},
                                              {"items", nlohmann::json::array()},
                                              {"data", nullptr}}));
    }
  }
  // The parser's own message for malformed JSON.
  HttpReply malformed = Post("/prova/echo", "Accept: */*\r\n", "{\"UtenteId\":");
  EXPECT_EQ(malformed.status, 400);
  EXPECT_EQ(malformed.Json()["classname"], "EInvalidBody");
  // Only the substring "parse error" is required, because the rest of the message comes from the
  // JSON parser.
  EXPECT_NE(malformed.Json()["message"].get<std::string>().find("parse error"), std::string::npos);
}

TEST_F(HostActionTest, FailuresEscapingAnActionBecomeTheFullErrorObject) {
  struct Case {
    const char* path;
    int status;
    const char* message;
    const char* classname;
  };
  const Case cases[] = {
      {"/prova/operazione", 500, "Operazione non riuscita", "EOperationError"},
      {"/prova/file", 404, "File non trovato", "EHttpError"},
      {"/prova/libreria", 500, "indice fuori intervallo", "std::out_of_range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A valid "{}" body lets each request get past the body rules, so the failure comes from the
    // action itself.
    HttpReply reply = Post(c.path, "Accept: application/json\r\n", "{}");
    ASSERT_EQ(reply.status, c.status);
    const nlohmann::json body = reply.Json();
    // The "statuscode" inside the body repeats the HTTP status of the reply.
    EXPECT_EQ(body["statuscode"], c.status);
    EXPECT_EQ(body["reasonstring"], "error");
    EXPECT_EQ(body["message"], c.message);
    EXPECT_EQ(body["classname"], c.classname);
  }
}

TEST_F(HostActionTest, BodiesAboveTheLimitAreRefusedWith413) {
  // Declared too long: refused before the body is read (none is sent here).
  const std::string declared =
      "POST /prova/echo HTTP/1.1\r\nHost: localhost\r\nAccept: */*\r\nConnection: close\r\n"
      "Content-Length: " +
      std::to_string(kLimit + 1) + "\r\n\r\n";
  // With a declared length of kLimit + 1 = 2049 bytes, the answer comes without the server reading
  // any body. The two refusals end in different numbers in brackets.
  HttpReply first = ParseHttpAnswer(RawHttpExchange(host_->Port(), declared));
  EXPECT_EQ(first.status, 413);
  EXPECT_EQ(first.body, "Request size exceeded the max allowed size [2 KiB] (1)");

  // No declared length (chunked): refused once read.
  const std::string chunk(kLimit + 1, ' ');
  // "{:x}" writes the chunk size in hex, so 2049 bytes become "801". The zero-sized chunk then
  // ends the body.
  const std::string chunked =
      "POST /prova/echo HTTP/1.1\r\nHost: localhost\r\nAccept: */*\r\nConnection: close\r\n"
      "Transfer-Encoding: chunked\r\n\r\n" +
      fmt::format("{:x}\r\n", chunk.size()) + chunk + "\r\n0\r\n\r\n";
  HttpReply second = ParseHttpAnswer(RawHttpExchange(host_->Port(), chunked));
  EXPECT_EQ(second.status, 413);
  EXPECT_EQ(second.body, "Request size exceeded the max allowed size [2 KiB] (2)");

  // Exactly at the limit is allowed.
  std::string body = R"({"Barcode":"X"})";
  // The body is padded with spaces to exactly 2048 bytes. Whitespace after the object is still
  // valid JSON, so the status is 200.
  body.resize(kLimit, ' ');
  EXPECT_EQ(Post("/prova/echo", "Accept: */*\r\n", body).status, 200);
}

TEST_F(HostActionTest, BodiesDeclaredInALatinCharsetAreReadAsSuch) {
  // A lone 0xC8 byte is not valid UTF-8, so this body only parses if the declared charset is
  // honoured.
  const std::string body = "{\"Barcode\":\"CAF\xC8\"}";  // È in Windows-1252 / ISO-8859-1
  // The quoted "latin1" case checks that a quoted charset parameter is accepted as well.
  for (const char* charset : {"windows-1252", "ISO-8859-1", "\"latin1\""}) {
    SCOPED_TRACE(charset);
    HttpReply reply = Post(
        "/prova/echo",
        std::string("Accept: application/json\r\nContent-Type: application/json; charset=") + charset + "\r\n", body);
    ASSERT_EQ(reply.status, 200) << reply.body;
    // After decoding, the reply carries U+00C8 as UTF-8.
    EXPECT_EQ(reply.Json()["Barcode"], "CAF\u00C8");
  }
  // Declared UTF-8 (or nothing), the same bytes are not valid JSON text.
  EXPECT_EQ(Post("/prova/echo", "Accept: application/json\r\n", body).status, 400);
}

TEST(HostLimits, RequestsBeyondTheLimitInProgressAreRefusedWith503) {
  // This promise gates the slow route: the route blocks until set_value is called.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  RouteTable table = TestRoutes();
  auto probe = table.Controller("/prova");
  // The slow route is added to the shared test table before the host takes ownership of it.
  Get(
      probe, "/lento",
      [&] {
        released.wait();
        return TextAnswer("lento");
      },
      kMediaText);
  HostOptions options;
  // With both limits at 1, a single request in progress fills the host.
  options.server.initial_in_progress_limit = 1;
  options.server.in_progress_limit = 1;
  HttpHost host(options, std::move(table));
  const int port = host.Bind("127.0.0.1", 0);
  host.Start();
  const auto get = [port](const char* path) {
    return ParseHttpAnswer(RawHttpExchange(port, std::string("GET ") + path +
                                                     " HTTP/1.1\r\nHost: localhost\r\nAccept: */*\r\n"
                                                     "Connection: close\r\n\r\n"));
  };

  // A request in progress holds the only place.
  auto slow = std::async(std::launch::async, get, "/prova/lento");
  // The loop polls for up to 10 seconds until the slow request counts as in progress. Without it,
  // the second request could arrive first and be served.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (host.InProgress() < 1 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(host.InProgress(), 1u);

  // This second request gets 503 with classname "EServerBusy" while the slow one holds the only
  // place.
  HttpReply reply = get("/prova/testo");
  EXPECT_EQ(reply.status, 503);
  EXPECT_EQ(reply.Json()["classname"], "EServerBusy");
  // The release comes before slow.get(); otherwise get would wait on a route that never returns.
  release.set_value();
  EXPECT_EQ(slow.get().body, "lento");

  // Once the count is back under the limit, connections are served again.
  HttpReply later = ParseHttpAnswer(RawHttpExchange(
      port, "GET /prova/testo HTTP/1.1\r\nHost: localhost\r\nAccept: */*\r\nConnection: close\r\n\r\n"));
  EXPECT_EQ(later.status, 200);
  EXPECT_EQ(later.body, "ok");
}

TEST(HostLimits, OnlyTheConfiguredNumberOfRoutesRunAtOnce) {
  // "running" counts the handlers inside the route right now, and "most" keeps the highest count
  // seen.
  std::atomic<int> running{0}, most{0};
  RouteTable table;
  auto probe = table.Controller("/prova");
  Get(
      probe, "/lento",
      [&] {
        int now = ++running;
        // compare_exchange_weak reloads "seen" when it fails. The loop ends once "most" holds now
        // or a larger value.
        for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
        }
        // The 100 ms sleep makes concurrent requests overlap, so a limit that was not applied
        // would show up in "most".
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        --running;
        return TextAnswer("ok");
      },
      kMediaText);
  HostOptions options;
  options.server.workers = 8;
  // With eight workers but active_handlers at 2, the cap checked here comes from active_handlers.
  options.active_handlers = 2;
  HttpHost host(options, std::move(table));
  const int port = host.Bind("127.0.0.1", 0);
  host.Start();
  std::vector<std::future<HttpReply>> replies;
  for (int i = 0; i < 6; ++i)
    replies.push_back(std::async(std::launch::async, [port] {
      return ParseHttpAnswer(RawHttpExchange(
          port, "GET /prova/lento HTTP/1.1\r\nHost: localhost\r\nAccept: */*\r\nConnection: close\r\n\r\n"));
    }));
  // All six requests get 200, so requests beyond the cap wait rather than being refused. A "most"
  // of exactly 2 shows the cap was both reached and kept.
  for (auto& reply : replies) EXPECT_EQ(reply.get().status, 200);
  EXPECT_EQ(most.load(), 2);
}

TEST(HostLimits, ARouteWaitingOnAnOutsideServiceGivesItsPlaceBack) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> entered{false};
  HostOptions options;
  options.server.workers = 4;
  options.active_handlers = 1;
  // The host is built without routes because the route lambda captures it to reach Workers().
  // SetRoutes supplies them before Bind and Start.
  HttpHost host(options);
  RouteTable table;
  auto probe = table.Controller("/prova");
  Get(
      probe, "/esterno",
      [&] {
        // While this object lives, the route's place is free, as the /testo request below shows
        // with active_handlers at 1.
        http::OutsideWait waiting(host.Workers(), [] {});
        // The flag is set only after "waiting" exists, so the main thread sends /testo only once
        // the place has been given back.
        entered = true;
        released.wait();
        return TextAnswer("esterno");
      },
      kMediaText);
  Get(
      probe, "/testo", [] { return TextAnswer("ok"); }, kMediaText);
  host.SetRoutes(std::move(table));
  const int port = host.Bind("127.0.0.1", 0);
  host.Start();
  const auto get = [port](const char* path) {
    return ParseHttpAnswer(RawHttpExchange(port, std::string("GET ") + path +
                                                     " HTTP/1.1\r\nHost: localhost\r\nAccept: */*\r\n"
                                                     "Connection: close\r\n\r\n"));
  };
  auto waiting = std::async(std::launch::async, get, "/prova/esterno");
  while (!entered) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The only place is free while the first route waits outside.
  EXPECT_EQ(get("/prova/testo").body, "ok");
  // Setting the value lets the outside wait finish, so the first route can return its text.
  release.set_value();
  EXPECT_EQ(waiting.get().body, "esterno");
}

TEST(HostLimits, ARoutePastItsLimitAnswersItsFailureChannelAndRoutesWithoutAPlaceNeverWait) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> stops{0};
  RouteTable table;
  auto probe = table.Controller("/prova");
  // The lambda copies the shared future, and each action blocks until release.
  const auto hang = [released](const Request&) {
    released.wait();
    return Response(Outcome::kSuccess);
  };
  Post(probe, "/oggetto", hang);
  // With OnFailure::kStatusZero, the failure arrives as a 200 whose body carries "Status":"0" and
  // the message, not as an error object.
  Post(probe, "/stato", hang, OnFailure::kStatusZero);
  Get(
      probe, "/testo", [] { return TextAnswer("ok"); }, kMediaText, RunPlace::kNone);
  HostOptions options;
  options.server.workers = 4;
  options.active_handlers = 2;
  options.route_limit = std::chrono::seconds(1);
  // The test expects the function returned here to run once for each route that passes its limit,
  // so "stops" ends at 2.
  options.route_work = {[&stops] { return std::function<void()>([&stops] { ++stops; }); }, nullptr};
  HttpHost host(options, std::move(table));
  const int port = host.Bind("127.0.0.1", 0);
  host.Start();
  const auto post = [port](const char* path) {
    return std::async(std::launch::async, [port, path] {
      return ParseHttpAnswer(
          RawHttpExchange(port, std::string("POST ") + path +
                                    " HTTP/1.1\r\nHost: localhost\r\nAccept: */*\r\nContent-Type: application/json\r\n"
                                    "Content-Length: 2\r\nConnection: close\r\n\r\n{}"));
    });
  };
  auto error_object = post("/prova/oggetto");
  auto status_zero = post("/prova/stato");
  // The 100 ms wait lets both POST requests take the two places before /testo is sent.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  // Both places are held: the route that needs none is answered all the same.
  const HttpReply text = ParseHttpAnswer(RawHttpExchange(
      port, "GET /prova/testo HTTP/1.1\r\nHost: localhost\r\nAccept: */*\r\nConnection: close\r\n\r\n"));
  EXPECT_EQ(text.body, "ok");

  const HttpReply failed = error_object.get();
  EXPECT_EQ(failed.status, 503);
  EXPECT_EQ(failed.Json()["classname"], "ERouteTimeout");
  // The message carries the route limit in seconds, here 1.
  EXPECT_EQ(failed.Json()["message"], "Operazione interrotta: non completata entro 1 secondi");
  const HttpReply zero = status_zero.get();
  EXPECT_EQ(zero.status, 200);
  EXPECT_EQ(zero.body, R"({"Status":"0","Messaggio":"Operazione interrotta: non completata entro 1 secondi"})");
  EXPECT_EQ(stops, 2);
  // This lets the two blocked actions return; they still wait on the future after their requests
  // were answered.
  release.set_value();
}

}  // namespace
}  // namespace varnek::host
