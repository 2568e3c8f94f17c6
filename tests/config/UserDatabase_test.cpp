/*
 * Tests the per-user configuration in the user database. It covers the PardoIni text built from
 * TABPARDO rows, per-company parameters and TABX parameters in a company archive. It also covers
 * the request set-up, which reads ParametriVarnek.ini, finds the user and opens the archive. The
 * fixture points the application folder at a temporary folder that holds both databases and an ini
 * naming the user database, then inserts user 7. It restores the folder in TearDown, because
 * AppFolder is shared by the whole process.
 */
#include <gtest/gtest.h>

#include "common/AppContext.h"
#include "common/Exceptions.h"
#include "config/BrixIni22.h"
#include "config/KVBTabX.h"
#include "config/KVBUser.h"
#include "config/RequestContext.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "support/TestEnvironment.h"

namespace varnek {
namespace {

// A server folder with ParametriVarnek.ini, a user database and one company archive.
class UserDatabaseTest : public testing::Test {
 protected:
  void SetUp() override {
    savedFolder = AppFolder();
    SetAppFolder(dir.Path().string());
    userDb = dir.File("utenti.fdb");
    archive = dir.File("ditta/archivio.fdb");
    test::CreateFixtureDatabase(test::Schema::User, userDb);
    test::CreateFixtureDatabase(test::Schema::Archive, archive);
    // The set-up steps find the user database through this key, so later tests rewrite or remove
    // this file to make each step fail in turn.
    test::WriteFile(dir.Path() / "ParametriVarnek.ini", "[CONFIG]\r\nPercorsoDatabase=" + userDb + "\r\n");
    Exec("INSERT INTO UTENTI (CODICE, NOMEUTENTE, INFO2, DITTA) VALUES (7, 'mario', 'x', 'ALTRA')");
  }
  void TearDown() override { SetAppFolder(savedFolder); }

  // Each call opens its own connection and transaction, both ended on return, so the objects under
  // test read the change afterwards.
  void Exec(const std::string& sql, const std::string& file = {}) {
    Database db;
    db.Connect(file.empty() ? userDb : file);
    Transaction transaction(db);
    Statement(db, transaction, sql).Execute();
  }

  // The PardoIni text of user 7 is read through the ini reader at the server folder, not through
  // TKVBUser.
  std::string Pardo() { return TBrixIni22(dir.Path().string()).PardoTessoUser("7"); }

  test::TempDir dir;
  std::string savedFolder, userDb, archive;
};

TEST_F(UserDatabaseTest, PardoIniListsCompaniesInOrderWithTheirParameters) {
  TKVBUser user;
  user.ConnettiDB(userDb);
  user.SetCodiceUtente(7);
  EXPECT_EQ(user.NomeUtente, "mario");
  EXPECT_EQ(user.DittaUtente, "ALTRA");
  // Between BeginUpdate and EndUpdate the rows are written but the text is not rebuilt, as the
  // empty result before EndUpdate shows.
  user.BeginUpdate();
  user.DittaUtente = "B SPA";
  user.SetParamPardo("Archivio", "/b.fdb");
  user.SetParamPardo("Vuoto", "");
  user.DittaUtente = "A SRL";
  user.SetParamPardo("Archivio", "/a.fdb");
  EXPECT_EQ(Pardo(), "");  // not rebuilt inside the bracket
  user.EndUpdate();
  // Companies are ordered by name, so A SRL comes before B SPA although B SPA was written first.
  // Within a company, parameters keep their insertion order, and an empty value still gives a
  // Vuoto= line.
  EXPECT_EQ(Pardo(), "[A SRL]\nArchivio=/a.fdb\n[B SPA]\nArchivio=/b.fdb\nVuoto=\n");
  user.DittaUtente = "B SPA";
  user.SetParamPardo("Archivio", "/b2.fdb");  // an update keeps its position
  EXPECT_EQ(Pardo(), "[A SRL]\nArchivio=/a.fdb\n[B SPA]\nArchivio=/b2.fdb\nVuoto=\n");
  // This row has no company, and the next statement deletes every row that has one. The
  // regenerated text is then empty rather than holding an unnamed section.
  Exec("INSERT INTO TABPARDO (UTENTE, INTESTAZIONE, PARAMETRO, VALORE, PROGRESSIVO) VALUES (7, NULL, 'X', 'y', 9)");
  Exec("DELETE FROM TABPARDO WHERE INTESTAZIONE IS NOT NULL");
  user.RigeneraPardoIni();
  EXPECT_EQ(Pardo(), "");  // only a row without company: no text at all
  TBrixIni22 ini(dir.Path().string());
  EXPECT_EQ(ini.ValoreTessoUserInfo2("7"), "x");
  // An unknown user gives an empty string rather than an error.
  EXPECT_EQ(ini.ValoreTessoUser("99", "A SRL", "Archivio"), "");
}

// GetParamPardo matches the company name exactly, so "ROSSI SRL" misses the row stored under
// "Rossi Srl". The ini lookup ignores case for both the section and the key.
TEST_F(UserDatabaseTest, ParamPardoIsCaseExactWhileTheIniTextIsNot) {
  TKVBUser user;
  user.ConnettiDB(userDb);
  user.SetCodiceUtente(7);
  user.DittaUtente = "Rossi Srl";
  user.SetParamPardo("Archivio", "/r.fdb");
  user.DittaUtente = "ROSSI SRL";
  EXPECT_EQ(user.GetParamPardo("Archivio"), "");
  EXPECT_EQ(TBrixIni22(dir.Path().string()).ValoreTessoUser("7", "ROSSI SRL", "archivio"), "/r.fdb");
}

TEST_F(UserDatabaseTest, ApostrophesAndAccentsAreStoredAsGiven) {
  const std::string value = "L'officina di Cantù";
  TKVBUser user;
  user.ConnettiDB(userDb);
  user.SetCodiceUtente(7);
  user.DittaUtente = "D'Angelo & C.";
  // Company and value both hold apostrophes, and the value holds an accented letter. Each must
  // come back byte for byte through the user database, the ini text and the archive's TABX.
  user.SetParamPardo("Nota", value);
  EXPECT_EQ(user.GetParamPardo("Nota"), value);
  EXPECT_EQ(TBrixIni22(dir.Path().string()).ValoreTessoUser("7", "D'Angelo & C.", "Nota"), value);

  Database db;
  db.Connect(archive);
  TKVBTabX tabx(db);
  tabx.SetParametroTesto("Saluto", value, 0);
  tabx.SetParametroMemo("Saluto", "memo " + value, 0);
  EXPECT_EQ(tabx.GetParametroTesto("Saluto", 0), value);
  EXPECT_EQ(tabx.GetParametroMemo("Saluto", 0), "memo " + value);
  EXPECT_EQ(LeggiTabX(db, "Saluto", 0), value);
}

// TABX keeps one row per parameter and user: user 7 and user 0 are separate rows. A second write
// to the same pair overwrites its row, so COUNT(*) is 2, not 3. LeggiTabX reads the global row for
// both 0 and -1.
TEST_F(UserDatabaseTest, TabXKeepsGlobalAndPerUserRowsApart) {
  Database db;
  db.Connect(archive);
  TKVBTabX tabx(db);
  tabx.SetParametroTesto("Stampante", "utente", 7);
  EXPECT_EQ(tabx.GetParametroTesto("Stampante", 0), "");
  tabx.BeginUpdate();
  tabx.SetParametroTesto("Stampante", "globale", 0);
  tabx.SetParametroTesto("Stampante", "globale2", 0);
  tabx.EndUpdate();
  EXPECT_EQ(tabx.GetParametroTesto("Stampante", 0), "globale2");
  EXPECT_EQ(tabx.GetParametroTesto("Stampante", 7), "utente");
  EXPECT_EQ(LeggiTabX(db, "Stampante", 0), "globale2");
  EXPECT_EQ(LeggiTabX(db, "Stampante", -1), "globale2");
  EXPECT_EQ(LeggiTabX(db, "Stampante", 7), "utente");
  Transaction transaction(db);
  Statement count(db, transaction, "SELECT COUNT(*) AS N FROM TABX");
  count.ExecuteAndFetchFirst();
  EXPECT_EQ(count.Current().AsInteger("N"), 2);
}

// Returns the message of the first EVarnekError thrown by the two set-up steps, or an empty string
// when both succeed.
std::string SetupFailure(int utente, const std::string& ditta) {
  TRequestContext context(utente, ditta);
  try {
    context.ConnettiUtente();
    context.ConnettiArchivio();
  } catch (const EVarnekError& error) {
    return error.what();
  }
  return {};
}

TEST_F(UserDatabaseTest, SetUpStepsOpenTheArchiveOrSayWhatIsMissing) {
  // The insert lists no columns, so it relies on TABPARDO's order: user, company, parameter,
  // value, sequence number.
  Exec("INSERT INTO TABPARDO VALUES (7, 'ROSSI', 'Archivio', '" + archive + "', 1)");
  {
    TRequestContext context(7, "ROSSI");
    context.ConnettiUtente();
    context.ConnettiArchivio();
    // The company comes from the request even though the DITTA column still says ALTRA.
    EXPECT_EQ(context.User().DittaUtente, "ROSSI");  // the request's company, whatever DITTA holds
    Statement count(context.Archivio(), context.Transazione(), "SELECT COUNT(*) AS N FROM VARNEKCONTROL");
    EXPECT_TRUE(count.ExecuteAndFetchFirst());
  }
  // Each failure names its step: an unknown user with the quoted database path, then a company
  // without Archivio, then an archive path that cannot be opened.
  EXPECT_EQ(SetupFailure(8, "ROSSI"), "Utente 8 non trovato nello USER.FDB (\"" + userDb + "\")");
  EXPECT_EQ(SetupFailure(7, "BIANCHI"), "Parametro \"Archivio\" non trovato o non valorizzato nel PardoIni dell'utente");
  Exec("UPDATE TABPARDO SET VALORE='" + dir.File("manca/archivio.fdb") + "'");
  EXPECT_EQ(SetupFailure(7, "ROSSI").rfind("Fallita connessione archivio: ", 0), 0u);

  test::WriteFile(dir.Path() / "ParametriVarnek.ini", "[CONFIG]\r\nPercorsoDatabase=" + dir.File("nessuno.fdb") + "\r\n");
  // The user database named in the ini does not exist, so the message starts with the
  // failed-connection text followed by a CR.
  EXPECT_EQ(SetupFailure(7, "ROSSI").rfind("Fallita connessione USER.FDB\r", 0), 0u);
  std::filesystem::remove(dir.Path() / "ParametriVarnek.ini");
  // Without the ini file the steps stop at reading it, and the message quotes its full path.
  EXPECT_EQ(SetupFailure(7, "ROSSI"), "File \"" + dir.File("ParametriVarnek.ini") + "\" non trovato");
}

TEST_F(UserDatabaseTest, ArchivioDittaFromTheIniText) {
  // The PARDO column is set directly, bypassing TABPARDO.
  Exec("UPDATE UTENTI SET PARDO='[ROSSI]\n" "Archivio=" + archive + "\n' WHERE CODICE=7");
  // The company name is matched ignoring case, so rossi opens the [ROSSI] archive. A missing
  // company gives an empty result instead of throwing.
  auto database = ApriArchivioDitta(7, "rossi");
  ASSERT_TRUE(database);
  EXPECT_TRUE(database->Connected());
  EXPECT_FALSE(ApriArchivioDitta(7, "BIANCHI"));
}

TEST(CodiceSituazione, Info2AsAnInteger) {
  struct Case {
    const char* info2;
    bool zeroMeansOne;
    int expected;
  } cases[] = {{"3", false, 3}, {"", false, 1}, {"abc", false, 1}, {"0", false, 0}, {"0", true, 1}, {" 12 ", true, 12}};
  for (const auto& c : cases) EXPECT_EQ(CodiceSituazione(c.info2, c.zeroMeansOne), c.expected) << c.info2;
}

}  // namespace
}  // namespace varnek
