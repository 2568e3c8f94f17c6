// "/BaseScan/Scan1" and the "/viewer" routes end to end.
#include <gtest/gtest.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "db/Database.h"
#include "db/SqlScript.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "support/TestServer.h"

namespace varnek::users {
namespace {

using nlohmann::ordered_json;
using test::HttpReply;
using test::TestServer;

// Fixture for the viewer and scan routes. All tests share one server and its user database, so
// rows and generator values left by one test are still there for the next.
class ViewerBaseScanTest : public testing::Test {
 protected:
  // Starts a single TestServer for the whole suite. Every test talks to this same instance.
  static void SetUpTestSuite() {
    server_ = std::make_unique<TestServer>();
    server_->Start();
  }
  static void TearDownTestSuite() { server_.reset(); }
  // Opens a fresh connection to the server's user database for each script. This prepares state
  // directly, outside the HTTP routes.
  static void Sql(std::string_view script) {
    db::Database db{test::TestConnector()};
    db.Connect(server_->UserDatabase());
    db::RunSqlScript(db, script);
  }
  // dump() serialises the body. ordered_json keeps keys in insertion order, so the request text
  // matches the case as written.
  static HttpReply Post(const std::string& path, const ordered_json& body) { return server_->Post(path, body.dump()); }

  // One COMANDIVIEWER row as read back. All fields are strings so a row can be compared as a list.
  struct QueuedCommand {
    std::string session, command, item_code;  // "<null>" for NULL
    bool stamped_now = false;                 // DATAORA within the last minute
  };
  // Returns every queued row ordered by ID, which is insertion order, so positions match the order
  // requests were sent. ORA is computed by the database against its own clock.
  static std::vector<QueuedCommand> QueuedCommands() {
    db::Database db{test::TestConnector()};
    db.Connect(server_->UserDatabase());
    db::Transaction transaction(db);
    db::Statement query(transaction,
                        "SELECT IDSESSIONEDESTINAZIONE, COMANDO, CODICEITEM, "
                        "DATAORA BETWEEN DATEADD(-1 MINUTE TO CURRENT_TIMESTAMP) AND CURRENT_TIMESTAMP AS ORA "
                        "FROM COMANDIVIEWER ORDER BY ID");
    std::vector<QueuedCommand> commands;
    for (query.Execute(); query.Fetch();) {
      const db::Row& row = query.Current();
      // A NULL CODICEITEM becomes "<null>", so a NULL stays distinguishable from a stored empty
      // string.
      commands.push_back({row.AsString("IDSESSIONEDESTINAZIONE"), row.AsString("COMANDO"),
                          row.IsNull("CODICEITEM") ? "<null>" : row.AsString("CODICEITEM"), row.AsBoolean("ORA")});
    }
    return commands;
  }

  // Declared inline static, so it needs no out-of-class definition. TearDownTestSuite resets it
  // after the last test, which destroys the server.
  static inline std::unique_ptr<TestServer> server_;
};

// Status "2" "OK" is returned only for the exact barcode "00000". Six zeros, a leading space, or a
// body with no barcode get status "1" instead. An empty or missing Ditta yields the bare text
// "Ditta mancante". Every reply is HTTP 200 with a JSON content type.
TEST_F(ViewerBaseScanTest, Scan1AcknowledgesTheReadOrAsksForTheCompany) {
  struct Case {
    ordered_json body;
    const char* answer;
  };
  const Case cases[] = {
      {{{"Ditta", "ALFA"}, {"Barcode", "00000"}}, R"({"Status":"2","Messaggio":"OK"})"},
      {{{"Ditta", "ALFA"}, {"Barcode", "000000"}}, R"({"Status":"1","Messaggio":"Dato ricevuto ma non gestito"})"},
      {{{"Ditta", "ALFA"}, {"Barcode", " 00000"}}, R"({"Status":"1","Messaggio":"Dato ricevuto ma non gestito"})"},
      {{{"Ditta", "ALFA"}, {"UtenteId", 0}}, R"({"Status":"1","Messaggio":"Dato ricevuto ma non gestito"})"},
      {{{"Ditta", ""}, {"Barcode", "00000"}}, "Ditta mancante"},
      {{{"Barcode", "123"}, {"Pulsante", "X"}}, "Ditta mancante"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.dump());
    HttpReply reply = Post("/BaseScan/Scan1", c.body);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.Header("Content-Type"), "application/json; charset=UTF-8");
    EXPECT_EQ(reply.body, c.answer);
  }
}

// Cases run in order, and each setup changes the generator for the cases that follow. The name is
// the prefix plus the value padded to ten digits: 123 gives "0000000123". An eleven-digit value is
// kept whole. For -5 the sign comes first, then "0000000005".
TEST_F(ViewerBaseScanTest, LatestSessionNamesTheCurrentSessionWithoutAdvancingIt) {
  struct Case {
    const char* setup;  // sets the generator; empty: as created at start
    const char* name;
  };
  const Case cases[] = {
      {"", "KVBSESSVIEWER0000000000"},
      {"SET GENERATOR IDSESSIONEVIEWER TO 123;", "KVBSESSVIEWER0000000123"},
      {"SET GENERATOR IDSESSIONEVIEWER TO 12345678901;", "KVBSESSVIEWER12345678901"},
      {"SET GENERATOR IDSESSIONEVIEWER TO -5;", "KVBSESSVIEWER-0000000005"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty setup string runs no script, leaving the generator as the earlier cases left it.
    if (*c.setup) Sql(c.setup);
    // Two calls expecting the same name show that reading the value does not advance the
    // generator.
    for (int call = 0; call < 2; ++call) {  // the value is only read
      // The body is not read: none at all, or anything, is fine.
      for (const char* body : {"", "not json"}) {
        // Sends raw text rather than JSON, with an Accept header, to show the body is ignored.
        HttpReply reply = server_->Post("/viewer/associaUltimo", body, {{"Accept", "application/json"}});
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, ordered_json({{"Status", "1"}, {"Messaggio", c.name}}).dump());
      }
    }
  }
}

TEST_F(ViewerBaseScanTest, QueueCommandStoresValidCommandsAndRefusesTheRest) {
  struct Case {
    ordered_json body;
    const char* status;
    const char* message_part;  // of the refusal
  };
  // A quote in CodiceItem is stored literally. An empty or missing CodiceItem is stored as NULL.
  // Refusals quote the session text exactly as sent. A 31-character Comando is refused with a
  // truncation error.
  const Case cases[] = {
      {{{"IDSessione", "12"}, {"Comando", "APRI"}, {"CodiceItem", "ART'001"}}, "1", ""},
      {{{"IDSessione", "12"}, {"Comando", "CHIUDI"}, {"CodiceItem", ""}}, "1", ""},
      {{{"IDSessione", "7"}, {"Comando", "MOSTRA"}}, "1", ""},
      {{{"IDSessione", "abc"}, {"Comando", "APRI"}}, "-1", "'abc' is not a valid integer value"},
      {{{"IDSessione", ""}, {"Comando", "APRI"}}, "-1", "'' is not a valid integer value"},
      // The engine would round or trim these into another session: refused as they are sent.
      {{{"IDSessione", "1.5"}, {"Comando", "APRI"}}, "-1", "'1.5' is not a valid integer value"},
      {{{"IDSessione", " 7 "}, {"Comando", "APRI"}}, "-1", "' 7 ' is not a valid integer value"},
      {{{"IDSessione", "12"}, {"Comando", std::string(31, 'C')}}, "-1", "truncation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.dump());
    HttpReply reply = Post("/viewer/comando", c.body);
    EXPECT_EQ(reply.status, 200);
    // With allow_exceptions set to false, a reply that is not JSON parses to a discarded value
    // instead of throwing. The ASSERT then fails and prints the body.
    const ordered_json body = ordered_json::parse(reply.body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << reply.body;
    EXPECT_EQ(body["Status"], c.status);
    const std::string message = body["Messaggio"];
    // A non-empty message_part marks an expected refusal. Otherwise the command was accepted and
    // Messaggio must be empty.
    if (*c.message_part) {
      EXPECT_NE(message.find(c.message_part), std::string::npos) << message;
    } else {
      EXPECT_EQ(message, "");
    }
  }
  const std::vector<QueuedCommand> commands = QueuedCommands();
  // Exactly three rows are expected, which assumes COMANDIVIEWER held nothing before this test and
  // that no other test in the suite queues commands.
  ASSERT_EQ(commands.size(), 3u);  // the refused ones queue nothing
  EXPECT_EQ((std::vector<std::string>{commands[0].session, commands[0].command, commands[0].item_code}),
            (std::vector<std::string>{"12", "APRI", "ART'001"}));
  EXPECT_EQ((std::vector<std::string>{commands[1].session, commands[1].command, commands[1].item_code}),
            (std::vector<std::string>{"12", "CHIUDI", "<null>"}));
  EXPECT_EQ((std::vector<std::string>{commands[2].session, commands[2].command, commands[2].item_code}),
            (std::vector<std::string>{"7", "MOSTRA", "<null>"}));
  // Each accepted row must carry a DATAORA within the last minute of the database clock.
  for (const QueuedCommand& queued : commands) EXPECT_TRUE(queued.stamped_now);
}

// The parameter file is renamed aside and restored before any expectation is checked. That way a
// failing check cannot leave the file missing for later tests.
TEST_F(ViewerBaseScanTest, ViewerRoutesFailWithoutTheParameterFile) {
  const std::filesystem::path ini = server_->Folder() / "ParametriVarnek.ini";
  const std::filesystem::path aside = server_->Folder() / "ParametriVarnek.ini.aside";
  std::filesystem::rename(ini, aside);
  // A nullptr body converts to JSON null, so the request text is "null".
  HttpReply associate = Post("/viewer/associaUltimo", nullptr);
  HttpReply command = Post("/viewer/comando", {{"IDSessione", "1"}, {"Comando", "APRI"}});
  std::filesystem::rename(aside, ini);
  for (const HttpReply& reply : {associate, command}) {
    EXPECT_EQ(reply.status, 500);
    // The quote after the file name appears escaped, because the message sits inside a JSON string
    // in the 500 reply.
    EXPECT_NE(reply.body.find("ParametriVarnek.ini\\\" non trovato"), std::string::npos) << reply.body;
  }
  // Once the file is restored, the same route answers 200 again.
  EXPECT_EQ(Post("/viewer/associaUltimo", nullptr).status, 200);
}

}  // namespace
}  // namespace varnek::users
