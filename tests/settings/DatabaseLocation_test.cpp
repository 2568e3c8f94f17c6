#include "settings/DatabaseLocation.h"

#include <gtest/gtest.h>

#include "common/Exceptions.h"
#include "support/TestEnvironment.h"

namespace varnek::settings {
namespace {

TEST(DatabaseName, NamesTheDatabaseInEveryForm) {
  struct Case {
    DatabaseLocation info;  // file_name, server, server_drive, database_path, alias
    const char* expected;
  } cases[] = {
      {{"", "SRV", "", "", "DITTA1"}, "SRV:DITTA1"},
      {{"D:\\Ditte\\A\\archivio.fdb", "SRV", "D", "", ""}, "SRV:D:\\Ditte\\A\\archivio.fdb"},
      // a file on another drive keeps its whole folder
      {{"C:\\Ditte\\archivio.fdb", "SRV", "D", "", ""}, "SRV:D:\\C:\\Ditte\\archivio.fdb"},
      // a network file: the folder is relative to its own share
      {{"\\\\pc\\dati\\Ditte\\archivio.fdb", "SRV", "E", "", ""}, "SRV:E:\\Ditte\\archivio.fdb"},
      // server and a full path: the file named through the server
      {{"", "SRV", "", "D:\\Dati\\utenti.fdb", ""}, "SRV:D:\\Dati\\utenti.fdb"},
      {{"", "SRV", "E", "D:\\Dati\\utenti.fdb", ""}, "SRV:E:\\Dati\\utenti.fdb"},
      // server and the archive's folder (dati.ini beside an archive): folder plus the file's name
      {{"Z:\\x\\archivio.fdb", "SRV", "", "D:\\Archivi", ""}, "SRV:D:\\Archivi\\archivio.fdb"},
      {{"", "", "", "\\\\srv\\D\\Ditte\\archivio.fdb", ""}, "srv:D:\\Ditte\\archivio.fdb"},
      {{"\\\\srv\\D:\\archivio.fdb", "", "", "", ""}, "srv:D:\\archivio.fdb"},
      {{"/srv/ditte/archivio.fdb", "", "", "", ""}, "/srv/ditte/archivio.fdb"},
      // a Linux server's path names the file on the server as it is: it has no drive to replace
      {{"", "SRV", "", "/srv/varnek/utenti.fdb", ""}, "SRV:/srv/varnek/utenti.fdb"},
      {{"", "SRV", "E", "/srv/varnek/utenti.fdb", ""}, "SRV:/srv/varnek/utenti.fdb"},
      {{"/home/dati/archivio.fdb", "SRV", "", "/srv/ditte", ""}, "SRV:/srv/ditte/archivio.fdb"},
      {{"/srv/ditte/archivio.fdb", "SRV", "", "", ""}, "SRV:/srv/ditte/archivio.fdb"},
      {{"/a.fdb", "", "", "/srv/utenti.fdb", ""}, "/srv/utenti.fdb"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.info.DatabaseName(), c.expected) << c.info.file_name << c.info.database_path;
}

TEST(DatabaseName, ServerWithoutDriveOrPathIsIncomplete) {
  DatabaseLocation info{"archivio.fdb", "SRV", "", "", ""};
  try {
    info.DatabaseName();
    FAIL();
  } catch (const OperationError& error) {
    EXPECT_STREQ(error.what(),
                 "Riferimenti file .ini incompleti (specificare \"Lettera Disco Server\" o \"PercorsoDatabase\")");
  }
}

// OpenArchive with the attempts recorded instead of made.
struct Attempt {
  std::string name, server, letter;
  bool operator==(const Attempt&) const = default;
};

// An empty folder stands for a local temporary folder holding the given dati.ini.
std::vector<Attempt> ArchiveAttempts(const std::string& folder, const std::string& ini_text, bool succeed = true,
                                     bool* opened = nullptr) {
  test::TempDir dir;
  if (!ini_text.empty()) test::WriteFile(dir.Path() / "dati.ini", ini_text);
  std::vector<Attempt> attempts;
  db::Database database{test::TestConnector()};
  bool result =
      OpenArchive(database, folder.empty() ? dir.Path().string() + "/" : folder, "archivio.fdb",
                  [&](db::Database&, const std::string& name, const std::string& server, const std::string& letter) {
                    attempts.push_back({name, server, letter});
                    return succeed;
                  });
  if (opened) *opened = result;
  return attempts;
}

TEST(OpenArchive, ChoosesTheConnectionStringFromDatiIni) {
  EXPECT_EQ(ArchiveAttempts("", "[CONFIG]\r\nNome Server=SRV\r\nAlias=DITTA1\r\n"),
            (std::vector<Attempt>{{"SRV:DITTA1", "", ""}}));
  EXPECT_EQ(ArchiveAttempts("", "[config]\nnome server=SRV\nPercorsoDatabase=D:\\Archivi\n"),
            (std::vector<Attempt>{{"SRV:D:\\Archivi\\archivio.fdb", "", ""}}));
  // A Linux server's folder keeps its own delimiter.
  EXPECT_EQ(ArchiveAttempts("", "[CONFIG]\nNome Server=SRV\nPercorsoDatabase=/srv/ditte\n"),
            (std::vector<Attempt>{{"SRV:/srv/ditte/archivio.fdb", "", ""}}));
  // An alias that does not open: the path on the server is tried next.
  EXPECT_EQ(ArchiveAttempts("", "[CONFIG]\nNome Server=SRV\nAlias=DITTA1\nPercorsoDatabase=D:\\Archivi\n", false),
            (std::vector<Attempt>{{"SRV:DITTA1", "", ""}, {"SRV:D:\\Archivi\\archivio.fdb", "", ""}}));
}

TEST(OpenArchive, FindsDatiIniAsWindowsUsersSpellIt) {
  for (const char* name : {"dati.ini", "Dati.ini", "DATI.INI"}) {
    test::TempDir dir;
    test::WriteFile(dir.Path() / name, "[CONFIG]\nNome Server=SRV\nAlias=A\n");
    EXPECT_EQ(FindFileInFolder(dir.Path().string(), "dati.ini"), (dir.Path() / name).string());
  }
  test::TempDir empty;
  EXPECT_EQ(FindFileInFolder(empty.Path().string(), "dati.ini"), "");
}

TEST(OpenArchive, NetworkFoldersWithoutDatiIni) {
  EXPECT_EQ(ArchiveAttempts("\\\\srv\\D\\Archivi\\", ""),
            (std::vector<Attempt>{{"srv:D:\\Archivi\\archivio.fdb", "", ""}}));
  // a share named other than by its drive letter: the notice, and nothing opened
  bool opened = true;
  EXPECT_TRUE(ArchiveAttempts("\\\\srv\\Dati\\Archivi\\", "", true, &opened).empty());
  EXPECT_FALSE(opened);
}

TEST(OpenArchive, ShareNamedOtherThanByItsDriveUsesThePathOnTheServer) {
  // On Linux a folder may carry backslashes in its name: one here stands for the network folder
  // \\srv\Dati\Archivi\ with its dati.ini.
  test::TempDir dir;
  const std::string folder = dir.Path().string() + "/\\\\srv\\Dati\\Archivi\\";
  test::WriteFile(folder + "dati.ini", "[CONFIG]\nPercorso Nel Server=E:\\Archivi\\\n");
  for (bool succeed : {true, false}) {
    std::vector<Attempt> attempts;
    db::Database database{test::TestConnector()};
    bool opened =
        OpenArchive(database, folder, "archivio.fdb",
                    [&](db::Database&, const std::string& name, const std::string& server, const std::string& letter) {
                      attempts.push_back({name, server, letter});
                      return succeed;
                    });
    // a failure here is final: no further attempt with a server name
    EXPECT_EQ(attempts, (std::vector<Attempt>{{"srv:E:\\Archivi\\archivio.fdb", "", ""}}));
    EXPECT_EQ(opened, succeed);
  }
}

TEST(OpenArchive, LocalFolderFallsBackToServerAndLetter) {
  // the first attempt fails; dati.ini names a server, so it is tried with the server and letter
  auto attempts = ArchiveAttempts("", "[CONFIG]\nNome Server=SRV\nLettera Disco Server=E\n", false);
  ASSERT_EQ(attempts.size(), 2u);
  EXPECT_EQ(attempts[1].server, "SRV");
  EXPECT_EQ(attempts[1].letter, "E");
  EXPECT_EQ(attempts[0].name, attempts[1].name);
}

TEST(OpenArchive, UnreachableLocalPathCreatesTheDatabase) {
  test::TempDir dir;
  db::Database database{test::TestConnector()};
  EXPECT_TRUE(OpenArchive(database, dir.Path().string() + "/", ""));
  EXPECT_TRUE(database.Connected());
  EXPECT_TRUE(std::filesystem::exists(dir.Path() / "archivio.fdb"));
}

}  // namespace
}  // namespace varnek::settings
