/*
 * Exercises the user database and a company archive together. It covers the per-user parameter
 * text built from TABPARDO rows, login against legacy columns, and company settings split into
 * global and per-user rows. It also covers the ArchiveWork setup that finds a user's archive and
 * runs its snapshot by the declared access. The fixture creates a temporary folder holding
 * ParametriVarnek.ini that points at a fresh user database, an archive under ditta/, and user 7,
 * whose DITTA names a company no test requests. Tests reach the data through the Environment built
 * on that folder and mostly write rows directly with ExecSql before reading them back.
 */
#include <gtest/gtest.h>

#include "common/Exceptions.h"
#include "common/OperatorNotice.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "request/ArchiveWork.h"
#include "settings/CompanySettings.h"
#include "settings/RequestUser.h"
#include "settings/UserDirectory.h"
#include "support/TestEnvironment.h"

namespace varnek::settings {
namespace {

// A server folder with ParametriVarnek.ini, a user database and one company archive.
class UserDatabaseTest : public testing::Test {
 protected:
  void SetUp() override {
    env_ = test::EnvironmentIn(dir_.Path());
    user_db_ = dir_.File("utenti.fdb");
    archive_ = dir_.File("ditta/archivio.fdb");
    test::CreateFixtureDatabase(test::Schema::kUser, user_db_);
    test::CreateFixtureDatabase(test::Schema::kArchive, archive_);
    test::WriteFile(dir_.Path() / "ParametriVarnek.ini", "[CONFIG]\r\nPercorsoDatabase=" + user_db_ + "\r\n");
    // DITTA here is 'ALTRA', a company no test requests, so a result naming ROSSI shows that the
    // request's company was used.
    Exec("INSERT INTO UTENTI (CODICE, NOMEUTENTE, INFO2, DITTA) VALUES (7, 'mario', 'x', 'ALTRA')");
  }

  // A statement on the user database.
  void Exec(const std::string& sql, const test::SqlParameters& parameters = {}) {
    test::ExecSql(user_db_, sql, parameters);
  }

  // Reads user 7's stored text afresh through the directory, so it shows what reached the
  // database, not what a RequestUser holds in memory.
  std::string ParameterText() { return env_.Directory().ReadUserRow(7).parameter_text; }

  // Forces the archive to open and returns the message of the Error raised on the way, or an empty
  // string when setup succeeds.
  std::string SetupFailure(int user, const std::string& company) {
    request::ArchiveWork work(env_, {user, company}, request::Access::kRead);
    try {
      work.archive();
    } catch (const Error& error) {
      return error.what();
    }
    return {};
  }

  // dir_ is declared first, so it is destroyed last, after env_ and the paths built from it.
  test::TempDir dir_;
  settings::Environment env_;
  std::string user_db_, archive_;
};

TEST_F(UserDatabaseTest, ParameterTextListsCompaniesInOrderWithTheirParameters) {
  RequestUser user{test::TestConnector()};
  user.Connect(user_db_);
  user.Load(7);
  EXPECT_EQ(user.user_name, "mario");
  EXPECT_EQ(user.company, "ALTRA");
  // Inside the BeginUpdate/EndUpdate bracket, stores go to TABPARDO but the text is rebuilt only
  // at EndUpdate. There companies are ordered by name, so A SRL precedes B SPA though it was
  // stored later, and an empty value still writes its key.
  user.BeginUpdate();
  user.company = "B SPA";
  user.StoreParameter("Archivio", "/b.fdb");
  user.StoreParameter("Vuoto", "");
  user.company = "A SRL";
  user.StoreParameter("Archivio", "/a.fdb");
  EXPECT_EQ(ParameterText(), "");  // not rebuilt inside the bracket
  user.EndUpdate();
  EXPECT_EQ(ParameterText(), "[A SRL]\nArchivio=/a.fdb\n[B SPA]\nArchivio=/b.fdb\nVuoto=\n");
  user.company = "B SPA";
  user.StoreParameter("Archivio", "/b2.fdb");  // an update keeps its position
  EXPECT_EQ(ParameterText(), "[A SRL]\nArchivio=/a.fdb\n[B SPA]\nArchivio=/b2.fdb\nVuoto=\n");
  Exec("INSERT INTO TABPARDO (UTENTE, INTESTAZIONE, PARAMETRO, VALORE, PROGRESSIVO) VALUES (7, NULL, 'X', 'y', 9)");
  Exec("DELETE FROM TABPARDO WHERE INTESTAZIONE IS NOT NULL");
  user.RebuildParameterText();
  EXPECT_EQ(ParameterText(), "");  // only a row without company: no text at all
  UserDirectory directory = env_.Directory();
  EXPECT_EQ(directory.ReadUserRow(7).info2, "x");
  // An unknown user yields a row whose lookups give an empty string rather than an error.
  EXPECT_EQ(directory.ReadUserRow(99).Parameter("A SRL", "Archivio"), "");
}

TEST_F(UserDatabaseTest, UserParameterIsCaseExactWhileTheParameterTextIsNot) {
  RequestUser user{test::TestConnector()};
  user.Connect(user_db_);
  user.Load(7);
  user.company = "Rossi Srl";
  user.StoreParameter("Archivio", "/r.fdb");
  user.company = "ROSSI SRL";
  // RequestUser::Parameter matches the company exactly, while the text's lookup ignores case in
  // both company and key, as 'archivio' shows.
  EXPECT_EQ(user.Parameter("Archivio"), "");
  EXPECT_EQ(env_.Directory().ReadUserRow(7).Parameter("ROSSI SRL", "archivio"), "/r.fdb");
}

TEST_F(UserDatabaseTest, ApostrophesAndAccentsAreStoredAsGiven) {
  const std::string value = "L'officina di Cantù";
  RequestUser user{test::TestConnector()};
  user.Connect(user_db_);
  user.Load(7);
  // Apostrophes, an ampersand and an accented letter pass unchanged through the user parameter,
  // the company text and memo, and ReadCompanySetting.
  user.company = "D'Angelo & C.";
  user.StoreParameter("Nota", value);
  EXPECT_EQ(user.Parameter("Nota"), value);
  EXPECT_EQ(env_.Directory().ReadUserRow(7).Parameter("D'Angelo & C.", "Nota"), value);

  db::Database db{test::TestConnector()};
  db.Connect(archive_);
  CompanySettings settings(db);
  settings.StoreText("Saluto", value, 0);
  settings.StoreMemo("Saluto", "memo " + value, 0);
  EXPECT_EQ(settings.Text("Saluto", 0), value);
  EXPECT_EQ(settings.Memo("Saluto", 0), "memo " + value);
  EXPECT_EQ(ReadCompanySetting(db, "Saluto", 0), value);
}

// Older user databases keep names and passwords in columns without a character set, as cp1252 bytes.
TEST_F(UserDatabaseTest, LoginMatchesAccentedNamesInColumnsWithoutACharacterSet) {
  // Dropping and re-adding the columns leaves them null for every user, so the update below fills
  // them again for user 7.
  for (const char* sql : {"ALTER TABLE UTENTI DROP NOMEUTENTE", "ALTER TABLE UTENTI DROP PWDUTENTE",
                          "ALTER TABLE UTENTI ADD NOMEUTENTE VARCHAR(20) CHARACTER SET NONE",
                          "ALTER TABLE UTENTI ADD PWDUTENTE VARCHAR(80) CHARACTER SET NONE"})
    Exec(sql);
  Exec("UPDATE UTENTI SET NOMEUTENTE = :NOME, PWDUTENTE = :PWD WHERE CODICE = 7",
       {{"NOME", "Niccolò"}, {"PWD", "però"}});
  // The name matches regardless of case, including its accented letter, and login reports the name
  // as stored; the password must match exactly, as the failure with 'pero' shows.
  const LoginOutcome login = env_.Directory().Login("niccolò", "però");
  EXPECT_TRUE(login.valid);
  EXPECT_EQ(login.id, 7);
  EXPECT_EQ(login.name, "Niccolò");
  EXPECT_FALSE(env_.Directory().Login("niccolò", "pero").valid);
  // A name longer than the 20-character column gives an invalid login, not an error.
  EXPECT_FALSE(env_.Directory().Login(std::string(40, 'x'), "però").valid);  // longer than the column
}

TEST_F(UserDatabaseTest, CompanySettingsKeepGlobalAndPerUserRowsApart) {
  db::Database db{test::TestConnector()};
  db.Connect(archive_);
  CompanySettings settings(db);
  // A row stored for user 7 is invisible to the global read with user 0.
  settings.StoreText("Stampante", "utente", 7);
  EXPECT_EQ(settings.Text("Stampante", 0), "");
  // Two stores of the same global key inside the bracket leave one row holding the last value.
  settings.BeginUpdate();
  settings.StoreText("Stampante", "globale", 0);
  settings.StoreText("Stampante", "globale2", 0);
  settings.EndUpdate();
  EXPECT_EQ(settings.Text("Stampante", 0), "globale2");
  EXPECT_EQ(settings.Text("Stampante", 7), "utente");
  EXPECT_EQ(ReadCompanySetting(db, "Stampante", 0), "globale2");
  // ReadCompanySetting treats -1 like 0 and reads the global row.
  EXPECT_EQ(ReadCompanySetting(db, "Stampante", -1), "globale2");
  EXPECT_EQ(ReadCompanySetting(db, "Stampante", 7), "utente");
  db::Transaction transaction(db);
  db::Statement count(transaction, "SELECT COUNT(*) AS N FROM TABX");
  count.ExecuteAndFetchFirst();
  // Two rows in all, one global and one for user 7, confirm that the second global store replaced
  // the first.
  EXPECT_EQ(count.Current().AsInteger("N"), 2);
}

TEST_F(UserDatabaseTest, SetUpStepsOpenTheArchiveOrSayWhatIsMissing) {
  // Columns are user, company heading, parameter, value and progressive: user 7's ROSSI archive
  // points at the fixture archive.
  Exec("INSERT INTO TABPARDO VALUES (7, 'ROSSI', 'Archivio', :VALORE, 1)", {{"VALORE", archive_}});
  {
    request::ArchiveWork work(env_, {7, "ROSSI"}, request::Access::kRead);
    EXPECT_EQ(work.user().company, "ROSSI");  // the request's company, whatever DITTA holds
    db::Statement count(work.transaction(), "SELECT COUNT(*) AS N FROM VARNEKCONTROL");
    EXPECT_TRUE(count.ExecuteAndFetchFirst());
  }
  // Each failure stage has its own message: unknown user, a company without an Archivio parameter,
  // an unreachable archive, an unreachable user database and a missing ParametriVarnek.ini; rfind
  // at position 0 checks only the message's start.
  EXPECT_EQ(SetupFailure(8, "ROSSI"), "Utente 8 non trovato nello USER.FDB (\"" + user_db_ + "\")");
  EXPECT_EQ(SetupFailure(7, "BIANCHI"),
            "Parametro \"Archivio\" non trovato o non valorizzato nel PardoIni dell'utente");
  Exec("UPDATE TABPARDO SET VALORE = :VALORE", {{"VALORE", dir_.File("manca/archivio.fdb")}});
  EXPECT_EQ(SetupFailure(7, "ROSSI").rfind("Fallita connessione archivio: ", 0), 0u);

  // Points the ini at a user database that does not exist, so setup stops at connecting to it.
  test::WriteFile(dir_.Path() / "ParametriVarnek.ini",
                  "[CONFIG]\r\nPercorsoDatabase=" + dir_.File("nessuno.fdb") + "\r\n");
  EXPECT_EQ(SetupFailure(7, "ROSSI").rfind("Fallita connessione USER.FDB\r", 0), 0u);
  std::filesystem::remove(dir_.Path() / "ParametriVarnek.ini");
  EXPECT_EQ(SetupFailure(7, "ROSSI"), "File \"" + dir_.File("ParametriVarnek.ini") + "\" non trovato");
}

// What a route declares it does with the archive decides how its snapshot starts and ends.
TEST_F(UserDatabaseTest, TheWorkEndsItsSnapshotByTheDeclaredAccess) {
  Exec("INSERT INTO TABPARDO VALUES (7, 'ROSSI', 'Archivio', :VALORE, 1)", {{"VALORE", archive_}});
  using request::Access;
  using request::ArchiveWork;
  // Writes one button row through the work's transaction. The buttons lambda counts rows in a
  // fresh read-only work, so it sees only committed rows.
  auto insert_button = [](ArchiveWork& work, const std::string& code) {
    db::Statement insert(work.transaction(),
                         "INSERT INTO VARNEKCONTROL (CODICESITUAZIONE, CONTROLLOCODICE) VALUES (1, :CODICE)");
    insert.Bind("CODICE", code).Execute();
  };
  auto buttons = [&] {
    ArchiveWork work(env_, {7, "ROSSI"}, Access::kRead);
    db::Statement count(work.transaction(), "SELECT COUNT(*) AS N FROM VARNEKCONTROL");
    count.ExecuteAndFetchFirst();
    return count.Current().AsInteger("N");
  };
  {
    ArchiveWork work(env_, {7, "ROSSI"}, Access::kRead);
    EXPECT_THROW(insert_button(work, "LETTO"), Error);  // the engine refuses a write in a read-only snapshot
  }
  {
    ArchiveWork work(env_, {7, "ROSSI"}, Access::kWrite);
    insert_button(work, "SCRITTO");
    // Finish commits, so the count afterwards is 1.
    work.Finish();
  }
  EXPECT_EQ(buttons(), 1);
  // CommitSoFar commits TENUTO. PERSO is written after it and is lost when the exception leaves
  // the scope without Finish, so the count reaches 2, not 3.
  try {
    ArchiveWork work(env_, {7, "ROSSI"}, Access::kWrite);
    insert_button(work, "TENUTO");
    work.CommitSoFar();  // stays, though the work then fails
    insert_button(work, "PERSO");
    throw OperationError("fallita");
  } catch (const OperationError&) {
  }
  EXPECT_EQ(buttons(), 2);
  {
    ArchiveWork work(env_, {7, "ROSSI"}, Access::kWrite);
    insert_button(work, "RILASCIATO");
    work.Release();  // before an outside call: what was written stays, the databases are given back
    // The count from a separate work already sees RILASCIATO.
    EXPECT_EQ(buttons(), 3);
    insert_button(work, "POI");  // a later use opens them again
    work.Finish();
  }
  // POI is committed by Finish after the databases were reopened, bringing the count to 4.
  EXPECT_EQ(buttons(), 4);

  // With Access::kNone no database is opened and asking for the user throws logic_error;
  // RequireIdentity rejects user id 0 and an empty company.
  ArchiveWork without_database(env_, {7, "ROSSI"}, Access::kNone);
  EXPECT_THROW(without_database.user(), std::logic_error);
  EXPECT_THROW(ArchiveWork(env_, {0, "ROSSI"}, Access::kRead).RequireIdentity(), OperationError);
  EXPECT_THROW(ArchiveWork(env_, {7, ""}, Access::kRead).RequireIdentity(), OperationError);
}

TEST_F(UserDatabaseTest, CompanyArchiveFromTheParameterText) {
  // ArchiveOf takes the archive from the row's PARDO text, since user 7 has no TABPARDO rows here.
  // The section lookup ignores case: 'rossi' finds [ROSSI], while BIANCHI has no section and
  // throws.
  Exec("UPDATE UTENTI SET PARDO = :PARDO WHERE CODICE = 7", {{"PARDO", "[ROSSI]\nArchivio=" + archive_ + "\n"}});
  const UserRow user = env_.Directory().ReadUserRow(7);
  request::ArchiveWork work(env_, {7, "rossi"}, request::Access::kRead);
  EXPECT_TRUE(work.ArchiveOf(user).Connected());
  request::ArchiveWork other(env_, {7, "BIANCHI"}, request::Access::kRead);
  EXPECT_THROW(other.ArchiveOf(user), OperationError);
}

TEST(SituationCode, Info2AsAnInteger) {
  struct Case {
    const char* info2;
    bool zero_means_one;
    int expected;
  } cases[] = {{"3", false, 3}, {"", false, 1}, {"abc", false, 1}, {"0", false, 0}, {"0", true, 1}, {" 12 ", true, 12}};
  for (const auto& c : cases) EXPECT_EQ(SituationCodeOf(c.info2, c.zero_means_one), c.expected) << c.info2;
}

}  // namespace
}  // namespace varnek::settings
