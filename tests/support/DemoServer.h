#pragma once
// The server as scripts/demo runs it: the demo user database and the archive of its company, made from the demo
// fixtures (tests/fixtures/demo_user.sql, demo_archive.sql) over the schema fixtures.
#include <string>

#include "common/TextUtils.h"
#include "db/Database.h"
#include "db/SqlScript.h"
#include "support/CompanyServer.h"
#include "support/TestServer.h"

namespace varnek::test {

class DemoServer {
 public:
  static constexpr int kUserId = 1;
  static constexpr const char* kUser = "demo";
  static constexpr const char* kPassword = "demo";
  static constexpr const char* kCompany = "DEMO SRL";

  explicit DemoServer(Tier tier = Tier::kBinary) : company_(tier) {
    RunScript(company_.Archive(), ReadFile(SourcePath("tests/fixtures/demo_archive.sql")));
    // The archive's name goes into SQL text literals.
    RunScript(Server().UserDatabase(), ReplaceAll(ReadFile(SourcePath("tests/fixtures/demo_user.sql")), "@ARCHIVIO@",
                                                  ReplaceAll(company_.ArchiveName(), "'", "''")));
  }

  TestServer& Server() { return company_.Server(); }

 private:
  static void RunScript(const std::string& file, const std::string& script) {
    db::Database database{TestConnector()};
    database.Connect(file);
    db::RunSqlScript(database, script);
  }

  CompanyServer company_;
};

}  // namespace varnek::test
