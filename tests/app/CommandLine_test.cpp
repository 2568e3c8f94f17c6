// The options of the real server binary that answer and exit instead of serving.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/CompanyServer.h"

namespace varnek::app {
namespace {

using test::CompanyServer;
using test::Tier;

struct Exit {
  int status = -1;
  std::string output;
};

// The binary is started with the one option and must exit by itself; a run that does not exit
// reports status -1.
Exit RunBinary(test::TestServer& server, const std::string& option) {
  server.Launch({option});
  const std::optional<int> status = server.WaitExit();
  return {status.value_or(-1), server.Output()};
}

// Each check opens what the settings name without creating anything, and tells what it could not open.
TEST(CommandLine, CheckOpensTheUserDatabaseAndEveryArchiveTheUsersName) {
  struct Case {
    const char* name;
    std::function<void(CompanyServer&)> prepare;
    int status;
    std::vector<std::string> lines;  // each "ok" or "FAILED" line expected, by its start
  };
  const std::string missing_archive = "/nonexistent-folder/archivio.fdb";
  const Case cases[] = {
      {"everything opens", [](CompanyServer&) {}, 0, {"ok      user database ", "ok      archive "}},
      {"an archive is missing",
       [&](CompanyServer& company) {
         // A second user of company ALTRA names, in its PARDO settings, an archive under a folder
         // that does not exist.
         test::ExecSql(company.Server().UserDatabase(),
                       "INSERT INTO UTENTI (CODICE, NOMEUTENTE, DITTA, PARDO) VALUES (2, 'ROSSI', 'ALTRA', :PARDO)",
                       {{"PARDO", "[ALTRA]\nArchivio=" + missing_archive + "\n"}});
       },
       1,
       {"ok      user database ", "ok      archive ",
        "FAILED  archive " + missing_archive + " (user ROSSI, company ALTRA): "}},
      {"the user database is missing",
       [](CompanyServer& company) { company.Server().SetConfig("PercorsoDatabase", company.Server().File("no.fdb")); },
       1,
       {"FAILED  user database "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh company server per case keeps one case's changes out of the next.
    CompanyServer company(Tier::kBinary);
    company.AddUser(1, "MARIO", "1");
    c.prepare(company);
    const Exit run = RunBinary(company.Server(), "--check");
    EXPECT_EQ(run.status, c.status) << run.output;
    // Each expected line is searched after a newline, so it must start a line of the output.
    for (const std::string& line : c.lines) EXPECT_NE(run.output.find("\n" + line), std::string::npos) << line;
    EXPECT_EQ(run.output.find("quintal07"), std::string::npos) << "the password is never shown";
    // The user database path points at no.fdb in the server's folder in one case; the check must
    // not create that file in any case.
    EXPECT_FALSE(std::filesystem::exists(company.Server().File("no.fdb"))) << "nothing is created";
  }
}

TEST(CommandLine, VersionNamesTheBuildAndEveryLibrary) {
  test::TestServer server;
  const Exit run = RunBinary(server, "--version");
  EXPECT_EQ(run.status, 0) << run.output;
  for (const char* part : {"VarnekSrv 1.", "13/11/2025 - 1", "\nBoost 1.", "\nFirebird client ", "\nnlohmann-json 3.",
                           "\nspdlog 1.", "\nfmt ", "\nOpenSSL 3.", "\nlibjpeg-turbo 2."}) {
    EXPECT_NE(run.output.find(part), std::string::npos) << part << " in\n" << run.output;
  }
}

TEST(CommandLine, AnUnknownOptionShowsTheOptionsAndStartsNothing) {
  test::TestServer server;
  // An unknown option exits with status 2, prints the option list including --check, and never
  // starts the HTTP server.
  const Exit run = RunBinary(server, "--serve-twice");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.output.find("--check"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Starting HTTP Server"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace varnek::app
