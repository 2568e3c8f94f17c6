/*
 * Checks TVarnekControlAccess::Find and the getters of TVarnekControlData against an archive whose
 * VARNEKCONTROL holds two rows of situation 4: one with every column set, one with only its code
 * and label. SetUp builds that archive afresh in a temporary folder for each test, so the column
 * one test drops never reaches another. Rows are read back through a snapshot transaction and
 * compared field by field. The tests then check how null columns, a missing column and stored
 * numbers outside the known rules are read.
 */
#include "user/VarnekControl.h"

#include <gtest/gtest.h>

#include "db/Database.h"
#include "db/SqlScript.h"
#include "db/Transaction.h"
#include "support/TestEnvironment.h"

namespace varnek {
namespace {

class VarnekControlTest : public testing::Test {
 protected:
  // The second row sets only situation, code and label, so every other column of it is NULL.
  void SetUp() override {
    test::CreateFixtureDatabase(test::Schema::Archive, archive);
    Database db;
    db.Connect(archive);
    RunSqlScript(db, R"(
INSERT INTO VARNEKCONTROL (CODICESITUAZIONE, CONTROLLOCODICE, CONTROLLOATTIVI, CONTROLLOETICHETTA,
  CONTROLLOTIPOFUNZIONE, IMAGEPATH, FILLQIMITEMPHOTO, REGOLAINSTRADAMENTOFOTO, REGOLAQIMDATA, TABELLARICERCA,
  CAMPORICERCA, CAMPORITORNO, PREFISSORITORNO, VIEWER, TRANSFPEXA, ALBUMPEXADEF, ABILITASCANNERESTERNO,
  QIMDATATABELLA2, QIMDATACAMPO2, QIMDATATABELLA3, QIMDATACAMPO3, ALBUM_MODELLO, BUTTONCOLOR, CRITERIONOMEALBUM)
VALUES (4, 'TUTTO', 1, 'Etichetta', 'QIMINVENTARISPEED', '/foto', 1, 3, 9, 'ANAMAG', 'CODICE', 'DESCRIZIONE1',
  'A-', 2, 1, 17, 1, 'COMMESSE', 'NUMERO', 'MACCHINE', 'CODICE', 5, '#123456', 6);
INSERT INTO VARNEKCONTROL (CODICESITUAZIONE, CONTROLLOCODICE, CONTROLLOETICHETTA) VALUES (4, 'ALTRO', 'Altro');
)");
  }

  test::TempDir dir;
  // Each test gets its own TempDir, so this archive path is fresh for every test.
  std::string archive = dir.File("archivio.fdb");
};

TEST_F(VarnekControlTest, FindFillsEveryColumnOfTheRowOfSituationAndCode) {
  Database db;
  db.Connect(archive);
  Transaction transaction(db, TransactionKind::Snapshot);
  TVarnekControlAccess access(db, transaction);
  TVarnekControlData to;
  // Find reports whether a row of that situation and code exists and fills `to` only then.
  ASSERT_TRUE(access.Find(4, "TUTTO", to));
  EXPECT_EQ(to.CodiceSituazione, 4);
  EXPECT_EQ(to.ControlloCodice, "TUTTO");
  EXPECT_EQ(to.ControlloAttivi, 1);
  EXPECT_EQ(to.ControlloEtichetta, "Etichetta");
  EXPECT_EQ(to.ControlloTipoFunzione, "QIMINVENTARISPEED");
  EXPECT_EQ(to.ImagePath, "/foto");
  EXPECT_EQ(to.FillQimItemPhoto, 1);
  EXPECT_EQ(to.RegolaInstradamentoFoto, 3);
  // The stored 9 must read as rqdCatena3.
  EXPECT_EQ(to.GetRegolaQimData(), TRegolaQimData::rqdCatena3);
  EXPECT_EQ(to.TabellaRicerca, "ANAMAG");
  EXPECT_EQ(to.CampoRicerca, "CODICE");
  EXPECT_EQ(to.CampoRitorno, "DESCRIZIONE1");
  EXPECT_EQ(to.PrefissoRitorno, "A-");
  EXPECT_EQ(to.Viewer, 2);
  EXPECT_EQ(to.TransfPexa, 1);
  EXPECT_EQ(to.AlbumPexaDef, 17);
  EXPECT_EQ(to.AbilitaScannerEsterno, 1);
  EXPECT_EQ(to.QimDataTabella2, "COMMESSE");
  EXPECT_EQ(to.QimDataCampo2, "NUMERO");
  EXPECT_EQ(to.QimDataTabella3, "MACCHINE");
  EXPECT_EQ(to.QimDataCampo3, "CODICE");
  EXPECT_EQ(to.Album_Modello, 5);
  EXPECT_EQ(to.ButtonColor, "#123456");
  EXPECT_EQ(to.CriterioNomeAlbum, 6);

  // The same access object and record again: nothing of the previous row survives in the null columns.
  ASSERT_TRUE(access.Find(4, "ALTRO", to));
  EXPECT_EQ(to.ControlloEtichetta, "Altro");
  EXPECT_EQ(to.ImagePath, "");
  EXPECT_EQ(to.ButtonColor, "");
  EXPECT_EQ(to.CriterioNomeAlbum, 0);
  EXPECT_EQ(to.GetRegolaQimData(), TRegolaQimData::rqdDefault);

  // The three misses below look up by both keys: another situation, a code differing only in case,
  // and a code with quotes and an OR clause that must still be taken as one literal value.
  EXPECT_FALSE(access.Find(5, "TUTTO", to));  // another situation
  EXPECT_FALSE(access.Find(4, "tutto", to));  // the code is compared exactly
  EXPECT_FALSE(access.Find(4, "TUTTO' OR '1'='1", to));
}

// Find must keep working on an archive whose VARNEKCONTROL lacks BUTTONCOLOR, with the remaining
// columns still read.
TEST_F(VarnekControlTest, FindWithoutTheColourColumnReadsTheColourAsEmpty) {
  {
    Database db;
    db.Connect(archive);
    RunSqlScript(db, "ALTER TABLE VARNEKCONTROL DROP BUTTONCOLOR;");
  }
  Database db;
  db.Connect(archive);
  Transaction transaction(db, TransactionKind::Snapshot);
  TVarnekControlAccess access(db, transaction);
  TVarnekControlData to;
  ASSERT_TRUE(access.Find(4, "TUTTO", to));
  EXPECT_EQ(to.ButtonColor, "");
  EXPECT_EQ(to.Album_Modello, 5);
  EXPECT_EQ(to.CriterioNomeAlbum, 6);
}

TEST(VarnekControlData, FlagsAreSetExactlyByOneAndUnknownRulesReadAsTheDefault) {
  struct Case {
    int stored;
    bool flag;
    TRegolaQimData regola;
  };
  const Case cases[] = {
      {0, false, TRegolaQimData::rqdDefault},
      {1, true, TRegolaQimData::rqdZuliPrint},
      {2, false, TRegolaQimData::rqdTolmar},
      {-1, false, TRegolaQimData::rqdDefault},
      {11, false, TRegolaQimData::rqdZuliPrintAnnullaAssociazione},
      {12, false, TRegolaQimData::rqdDefault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    TVarnekControlData data;
    // The chained assignment gives all four fields the same stored value, so one case checks every
    // getter.
    data.FillQimItemPhoto = data.TransfPexa = data.AbilitaScannerEsterno = data.RegolaQimData = c.stored;
    // A flag is true only for 1: 2, -1 and 11 all read false.
    EXPECT_EQ(data.GetFillQimItemPhoto(), c.flag);
    EXPECT_EQ(data.GetTransfPexa(), c.flag);
    EXPECT_EQ(data.GetAbilitaScannerEsterno(), c.flag);
    // Stored numbers without a rule (-1, 12) read as rqdDefault, while 11 still has one.
    EXPECT_EQ(data.GetRegolaQimData(), c.regola);
  }
}

}  // namespace
}  // namespace varnek
