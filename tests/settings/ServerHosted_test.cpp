// Databases served by a Firebird server on this host: the names settings give them, files the server holds, and
// attachments the server drops. The tests' server run provides the server (VARNEK_TEST_DB_SERVER); the embedded
// run has none and skips what needs one.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <nlohmann/json.hpp>

#include "settings/ServerSettings.h"
#include "support/CompanyServer.h"

namespace varnek::settings {
namespace {

using test::CompanyServer;

nlohmann::json Buttons(CompanyServer& company) {
  test::HttpReply reply = company.Server().Post(
      "/user/pulsanti", nlohmann::json{{"UtenteId", 1}, {"Ditta", CompanyServer::kCompany}}.dump());
  EXPECT_EQ(reply.status, 200) << reply.body;
  return reply.Json();
}

class ServerHostedTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!test::ThroughDatabaseServer()) GTEST_SKIP() << "needs the Firebird server of the tests' server run";
  }
};

// A file the server has open is locked against the embedded engine: the connection goes through the server.
TEST_F(ServerHostedTest, ALocalFileTheServerHoldsIsOpenedThroughIt) {
  test::TempDir folder;
  const std::string file = folder.File("archivio.fdb");
  test::CreateFixtureDatabase(test::Schema::kArchive, file);
  db::Database held{test::TestConnector()};
  held.Connect(test::ServedName(file));

  db::ConnectionPool embedded_first({});  // local files to the embedded engine first, as the server does
  db::Database database{db::Connector{&embedded_first, ServerSettings().Credentials()}};
  database.Connect(file);
  db::Transaction transaction(database, db::TransactionKind::kReadCommitted);
  db::Statement query(transaction, "SELECT COUNT(*) FROM VARNEKCONTROL");
  query.Execute();
  EXPECT_TRUE(query.Fetch());
}

// The archive named by a dati.ini beside it that names the server, the user database by an alias of the server.
TEST_F(ServerHostedTest, DatiIniAndAnAliasNameTheServersDatabases) {
  CompanyServer company(test::Tier::kBinary);
  company.AddUser(1, "terminale", "");
  company.AddControl(1, "PULSANTE", "", "");
  // Archivio names the file by its local path; dati.ini beside it sends the connection to the server.
  const std::string users = company.Server().UserDatabase();
  test::ExecSql(users, "UPDATE TABPARDO SET VALORE = :ARCHIVIO", {{"ARCHIVIO", company.Archive()}});
  test::ExecSql(users, "UPDATE UTENTI SET PARDO = :PARDO",
                {{"PARDO", "[" + std::string(CompanyServer::kCompany) + "]\nArchivio=" + company.Archive() + "\n"}});
  test::WriteFile(company.Server().Folder() / "dati.ini",
                  "[CONFIG]\r\nNome Server=" + test::DatabaseServer() +
                      "\r\nPercorsoDatabase=" + company.Server().Folder().string() + "\r\n");

  std::string alias = company.Server().Folder().filename().string() + "_users";
  std::replace(alias.begin(), alias.end(), '-', '_');
  test::AddServerAlias(alias, users);
  company.Server().SetConfig("PercorsoDatabase", std::nullopt);
  company.Server().SetConfig("Nome Server", test::DatabaseServer());
  company.Server().SetConfig("Alias", alias);
  company.Server().SetConfig("FileLocaliViaServer", std::nullopt);  // names alone must lead to the server
  company.Server().Start();
  const nlohmann::json answer = Buttons(company);
  test::RemoveServerAlias(alias);
  EXPECT_EQ(answer["Status"], "1") << answer.dump();
  ASSERT_EQ(answer["Pulsanti"].size(), 1u) << answer.dump();
}

// Attachments the database server ends (a restart, an administrator) are dropped, and the next request serves.
TEST(ServerHosted, AttachmentsEndedByTheDatabaseAreReplaced) {
  CompanyServer company(test::Tier::kBinary);
  company.AddUser(1, "terminale", "");
  company.AddControl(1, "PULSANTE", "", "");
  company.Server().Start();
  ASSERT_EQ(Buttons(company)["Status"], "1");
  for (const std::string& file : {company.Server().UserDatabase(), company.Archive()})
    test::ExecSql(file, "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
  // The first request may meet a dropped attachment: it fails with the route's error object and the engine's
  // message, never hangs, and the server serves the next ones.
  const test::HttpReply first = company.Server().Post(
      "/user/pulsanti", nlohmann::json{{"UtenteId", 1}, {"Ditta", CompanyServer::kCompany}}.dump());
  if (first.status != 200) {
    EXPECT_EQ(first.status, 500);
    EXPECT_EQ(first.Json()["message"], "connection shutdown") << first.body;
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Buttons(company)["Status"], "1");
}

}  // namespace
}  // namespace varnek::settings
