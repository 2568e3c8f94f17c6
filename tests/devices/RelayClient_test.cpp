// The relay client against a relay played on 127.0.0.1.
#include "devices/RelayClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

#include "support/FakeHttpService.h"
#include "support/TestServer.h"

namespace varnek::devices {
namespace {

using test::FakeHttpService;
using Query = std::multimap<std::string, std::string>;

// Relays are asked through a client whose waits hold the calling thread, as outside the server.
http::Client http_client;

// Returns the RelayError text, or "(no failure)" when work returns normally. Other exception types
// pass through and fail the test.
std::string Failure(const std::function<void()>& work) {
  try {
    work();
  } catch (const RelayError& failure) {
    return failure.what();
  }
  return "(no failure)";
}

TEST(RelayClientTest, BaseUrlAddsHttpOnlyWhenTheUrlDoesNotStartWithH) {
  struct Case {
    const char* url;
    const char* base;
  };
  const Case cases[] = {
      {"192.168.1.50", "http://192.168.1.50"},
      {"192.168.1.50/", "http://192.168.1.50"},
      {"HTTP://10.0.0.7:8080/", "HTTP://10.0.0.7:8080"},  // upper-case scheme kept, no second scheme
      {"http://relay.lan//", "http://relay.lan/"},        // one trailing slash only
      {"relay.lan", "http://relay.lan"},
      {"host.lan", "host.lan"},  // starts with h: taken as it is
      {"Hall-7/", "Hall-7"},
  };
  for (const Case& c : cases) EXPECT_EQ(RelayClient(http_client, c.url).BaseUrl(), c.base) << c.url;
  // A client built without a URL refuses to send.
  EXPECT_EQ(Failure([&] { RelayClient(http_client).SwitchOn(); }), "URL non impostato");
}

// One fake relay records every case, so `sent` counts cumulatively and WaitForRequests(++sent)
// waits for this case's request.
TEST(RelayClientTest, CommandsReachTheirPathsWithTheUserAgent) {
  FakeHttpService relay;
  relay.SetDefaultReply({200, R"({"was_on":false})", "application/json", {}});
  struct Case {
    const char* name;
    std::string url;
    std::function<void(RelayClient&)> send;
    const char* path;
    Query query;
  };
  const std::string address = "127.0.0.1:" + std::to_string(relay.Port());
  const Case cases[] = {
      {"on, upper-case scheme and trailing slash",
       "HTTP://" + address + "/",
       [](auto& c) { c.SwitchOn(); },
       "/rpc/Switch.Set",
       {{"id", "0"}, {"on", "true"}}},
      {"off, bare address", address, [](auto& c) { c.SwitchOff(); }, "/rpc/Switch.Set", {{"id", "0"}, {"on", "false"}}},
      {"toggle, host name",
       "http://localhost:" + std::to_string(relay.Port()),
       [](auto& c) { c.Send(RelayCommand::kToggle); },
       "/rpc/Switch.Toggle",
       {{"id", "0"}}},
      {"status", address, [](auto& c) { c.Send(RelayCommand::kStatus); }, "/rpc/Switch.GetStatus", {{"id", "0"}}},
  };
  size_t sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RelayClient client(http_client, c.url);
    c.send(client);
    ASSERT_TRUE(relay.WaitForRequests(++sent));
    const auto request = relay.Requests().back();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, c.path);
    // The query goes into a multimap so the comparison ignores parameter order but keeps
    // duplicates.
    const Query query(request.query.begin(), request.query.end());
    EXPECT_EQ(query, c.query);
    EXPECT_EQ(request.headers.find("User-Agent")->second, kRelayUserAgent);
  }
  EXPECT_EQ(relay.Requests().size(), sent);
}

// GetStatus answers after 3000 ms against a 300 ms timeout, and Toggle answers 500. `closed` is a
// free port expected to refuse connections.
TEST(RelayClientTest, FailuresSayWhatWentWrongWithoutWaitingLongerThanTheTimeout) {
  FakeHttpService relay;
  relay.SetReply("GET", "/rpc/Switch.GetStatus", {200, "{}", "application/json", std::chrono::milliseconds(3000)});
  relay.SetReply("GET", "/rpc/Switch.Toggle", {500, "guasto", "text/plain", {}});
  const int closed = test::FreePort();
  const std::string relay_url = "http://127.0.0.1:" + std::to_string(relay.Port());
  struct Case {
    std::string url;
    std::string message;
  };
  const Case cases[] = {
      {"http://127.0.0.1:" + std::to_string(closed) + "/rpc/Switch.Set?id=0&on=true",
       "Connessione a 127.0.0.1:" + std::to_string(closed) + " non riuscita"},
      {relay_url + "/rpc/Switch.GetStatus?id=0",
       "Nessuna risposta da 127.0.0.1:" + std::to_string(relay.Port()) + " entro 300 ms"},
      {relay_url + "/rpc/Switch.Toggle?id=0", "Risposta HTTP 500 da " + relay_url + "/rpc/Switch.Toggle?id=0"},
      {"https://127.0.0.1:" + std::to_string(relay.Port()) + "/rpc/Switch.Toggle?id=0",
       "Protocollo \"https\" non supportato (solo http): \"https://127.0.0.1:" + std::to_string(relay.Port()) +
           "/rpc/Switch.Toggle?id=0\""},
      {"host.lan/rpc/Switch.Toggle?id=0", "URL non valido: \"host.lan/rpc/Switch.Toggle?id=0\""},
      {"http:///rpc/Switch.Toggle?id=0", "URL non valido: \"http:///rpc/Switch.Toggle?id=0\""},
      {"http://127.0.0.1:99999/", "URL non valido: \"http://127.0.0.1:99999/\""},
      // not found, or not resolved in time where the resolver cannot answer
      {"http://nessun-rele.invalid/", "Indirizzo \"nessun-rele.invalid\" non "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const auto started = std::chrono::steady_clock::now();
    // Each failure, including the name lookup, must come well under 1500 ms, five times the 300 ms
    // timeout.
    const std::string message = Failure([&] { RelayGet(http_client, c.url, std::chrono::milliseconds(300)); });
    EXPECT_EQ(message.substr(0, c.message.size()), c.message);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));
  }
  ASSERT_TRUE(relay.WaitForRequests(2));
  // Only the two well-formed http URLs to the fake relay reach it. The https, malformed and
  // port-99999 URLs are refused before any request is sent.
  EXPECT_EQ(relay.Requests().size(), 2u);  // the refused URLs were never sent
}

// Output is accepted only as a boolean member of a top-level JSON object. A string "true", the
// number 1, an array, non-JSON or an empty body all throw.
TEST(RelayClientTest, OutputIsTheBooleanMemberOfTheStatusReply) {
  struct Case {
    const char* body;
    std::optional<bool> output;  // empty: the reply is refused
  };
  const Case cases[] = {
      {R"({"id":0,"source":"init","output":true,"apower":0.0})", true},
      {R"({"id":0,"output":false})", false},
      {R"({"id":0})", std::nullopt},
      {R"({"output":"true"})", std::nullopt},
      {R"({"output":1})", std::nullopt},
      {R"([{"output":true}])", std::nullopt},
      {"<html>", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    if (c.output) {
      EXPECT_EQ(RelaySwitchIsOn(c.body), *c.output);
    } else {
      EXPECT_THROW(RelaySwitchIsOn(c.body), RelayError);
    }
  }
  EXPECT_EQ(Failure([] { RelaySwitchIsOn(R"({"id":0})"); }), "Risposta senza valore booleano \"output\"");
}

}  // namespace
}  // namespace varnek::devices
