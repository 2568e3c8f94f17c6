// The print-service client against a print service played on 127.0.0.1.
#include "warehouse/PrintService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include <nlohmann/json.hpp>

#include "common/Base64.h"
#include "support/FakeHttpService.h"
#include "support/TestServer.h"

namespace varnek::warehouse {
namespace {

using test::FakeHttpService;

// A client whose waits hold the calling thread, as outside the server.
http::Client http_client;

// Runs work and turns a thrown Error into "ClassName: message", or returns "(no failure)". Any
// other exception leaves the test.
std::string Failure(const std::function<void()>& work) {
  try {
    work();
  } catch (const Error& failure) {
    return std::string(failure.ClassName()) + ": " + failure.what();
  }
  return "(no failure)";
}

// A configuration that is valid apart from the URL: operator 7, a company name and printer 3.
PrintServiceConfig ConfigFor(const std::string& url) { return {url, 7, "PROVA SRL", 3}; }

// PrintZpl posts JSON to the base URL plus /zplprint/zplprint. The body has a fixed key order and
// the label in Base64. The 80 extra characters make the encoded label longer than one 76-character
// line.
TEST(PrintServiceTest, SendsTheLabelAsTheServiceExpectsIt) {
  FakeHttpService service;
  service.SetReply("POST", "/zplprint/zplprint", {200, R"({"Status":1,"Messaggio":"ok"})", "application/json", {}});
  const std::string zpl = "^XA^FDPrezzo 10,00 \xE2\x82\xAC^FS^XZ" + std::string(80, 'x');
  PrintZpl(http_client, ConfigFor(service.BaseUrl() + "/"), zpl);  // a trailing slash is not doubled

  const auto requests = service.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& sent = requests.front();
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.path, "/zplprint/zplprint");
  EXPECT_EQ(sent.headers.find("Content-Type")->second, "application/json; charset=utf-8");
  EXPECT_EQ(sent.headers.find("Accept")->second, kPrintAccept);
  EXPECT_EQ(sent.headers.find("User-Agent")->second, kPrintUserAgent);
  EXPECT_EQ(sent.headers.count("Authorization"), 0u);
  // ordered_json keeps the keys in the order they were sent, so the key list below checks their
  // order too.
  const nlohmann::ordered_json body = nlohmann::ordered_json::parse(sent.body);
  std::vector<std::string> keys;
  for (const auto& item : body.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"Operatore", "Ditta", "NumeroStampante", "StringaEtichetta", "SalvaJSon",
                                            "SalvaZPL"}));
  EXPECT_EQ(body["Operatore"], 7);
  EXPECT_EQ(body["Ditta"], "PROVA SRL");
  EXPECT_EQ(body["NumeroStampante"], 3);
  EXPECT_EQ(body["SalvaJSon"], false);
  EXPECT_EQ(body["SalvaZPL"], false);
  const std::string label = body["StringaEtichetta"];
  EXPECT_NE(label.find("\r\n"), std::string::npos);  // MIME lines of 76
  EXPECT_EQ(label.find('\r'), 76u);
  std::string decoded;
  ASSERT_TRUE(Base64Decode(label, decoded));
  // The decoded label must equal the ZPL byte for byte, including its UTF-8 bytes.
  EXPECT_EQ(decoded, zpl);
}

TEST(PrintServiceTest, AnIncompleteConfigurationSendsNothing) {
  FakeHttpService service;
  const std::string url = service.BaseUrl();
  struct Case {
    PrintServiceConfig config;
    const char* message;
  };
  // The first failing check is reported, in this order: URL, operator, company, printer. The first
  // case has everything empty yet names only the URL, and the third names the company before the
  // printer.
  const Case cases[] = {
      {{"", 0, "", 0}, "URL server mancante o non valorizzato"},
      {{url, 0, "PROVA SRL", 3}, "Operatore mancante o non valido"},
      {{url, 7, "", 0}, "Ditta mancante o non valorizzato"},
      {{url, 7, "PROVA SRL", 0}, "Numero stampante mancante o non valido"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Failure([&] { PrintZpl(http_client, c.config, "^XA^XZ"); }),
              std::string("EPrintConfigError: ") + c.message);
  // A configuration failure sends no request.
  EXPECT_TRUE(service.Requests().empty());
}

TEST(PrintServiceTest, TheServicesVerdictAndItsFailuresAreReported) {
  FakeHttpService service;
  struct Case {
    FakeHttpService::Reply reply;
    std::string failure;  // empty: printed
  };
  const std::string url = service.BaseUrl() + "/zplprint/zplprint";
  // A reply with Status missing or not 0 counts as printed. Status 0, as a number or a string,
  // raises EPrintServiceError with the service's Messaggio. A JSON value that is not an object, or
  // a body that is not JSON, is reported as an invalid answer. A non-2xx status gives the HTTP
  // status line.
  const Case cases[] = {
      {{200, R"({"Messaggio":"in coda"})", "application/json", {}}, ""},  // no status counts as success
      {{200, R"({"Status":2,"Messaggio":"avviso"})", "application/json", {}}, ""},
      {{200, R"({"Status":0,"Messaggio":"Stampante 3 spenta"})", "application/json", {}},
       "EPrintServiceError: Stampante 3 spenta"},
      {{200, R"({"Status":"0","Messaggio":"Carta esaurita"})", "application/json", {}},
       "EPrintServiceError: Carta esaurita"},
      {{200, "[1,2]", "application/json", {}},
       "EPrintServiceError: Risposta non valida dal server di stampa: non è un oggetto JSON"},
      {{200, "<html>", "text/html", {}}, "EPrintServiceError: Risposta non valida dal server di stampa: "},
      {{500, "guasto", "text/plain", {}}, "EPrintServiceError: HTTP/1.1 500 Internal Server Error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply.body);
    service.SetReply("POST", "/zplprint/zplprint", c.reply);
    const std::string failure = Failure([&] { PrintZpl(http_client, ConfigFor(service.BaseUrl()), "^XA^XZ"); });
    if (c.failure.empty())
      EXPECT_EQ(failure, "(no failure)");
    else
      EXPECT_EQ(failure.substr(0, c.failure.size()), c.failure);
  }
}

TEST(PrintServiceTest, AServiceThatIsAbsentOrSilentEndsTheCall) {
  // FreePort supplies a port expected to have no listener, so the connection fails and the message
  // names the full URL.
  const int dead_port = test::FreePort();
  const std::string dead = "http://127.0.0.1:" + std::to_string(dead_port);
  EXPECT_EQ(Failure([&] { PrintZpl(http_client, ConfigFor(dead), "^XA^XZ"); }),
            "EPrintServiceError: Connessione a " + dead + "/zplprint/zplprint non riuscita");
  // An https URL is refused as an invalid print-service URL.
  EXPECT_EQ(Failure([&] { PrintZpl(http_client, ConfigFor("https://stampa.lan"), "^XA^XZ"); }),
            "EPrintServiceError: URL del server di stampa non valido: \"https://stampa.lan/zplprint/zplprint\"");

  FakeHttpService silent;
  // The reply is held for 12000 ms, longer than the 8000 ms the client waits, so the call ends
  // with the no-answer error.
  silent.SetReply("POST", "/zplprint/zplprint",
                  {200, R"({"Status":1})", "application/json", std::chrono::milliseconds(12000)});
  EXPECT_EQ(Failure([&] { PrintZpl(http_client, ConfigFor(silent.BaseUrl()), "^XA^XZ"); }),
            "EPrintServiceError: Nessuna risposta da " + silent.BaseUrl() + "/zplprint/zplprint entro 8000 ms");
}

}  // namespace
}  // namespace varnek::warehouse
