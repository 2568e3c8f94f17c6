/*
 * Checks that ButtonConfigTable::Find loads one VARNEKCONTROL row, chosen by situation and button
 * code, into a ButtonConfig. It also checks how ButtonConfig turns stored integers into flags and
 * a DataRule. The fixture builds an archive database holding one fully filled row and one sparse
 * row. Each test opens its own connection and snapshot transaction, hands it to the table object
 * and reuses one ButtonConfig across lookups.
 */
#include "request/ButtonConfig.h"

#include <gtest/gtest.h>

#include "db/Database.h"
#include "db/SqlScript.h"
#include "db/Transaction.h"
#include "support/TestEnvironment.h"

namespace varnek::request {
namespace {

class VarnekControlTest : public testing::Test {
 protected:
  // Both rows share situation 4; the second sets only situation, code and label, so every other
  // column is null and shows how Find reads nulls.
  void SetUp() override {
    test::CreateFixtureDatabase(test::Schema::kArchive, archive);
    db::Database db{test::TestConnector()};
    db.Connect(archive);
    db::RunSqlScript(db, R"(
INSERT INTO VARNEKCONTROL (CODICESITUAZIONE, CONTROLLOCODICE, CONTROLLOATTIVI, CONTROLLOETICHETTA,
  CONTROLLOTIPOFUNZIONE, IMAGEPATH, FILLQIMITEMPHOTO, REGOLAINSTRADAMENTOFOTO, REGOLAQIMDATA, TABELLARICERCA,
  CAMPORICERCA, CAMPORITORNO, PREFISSORITORNO, VIEWER, TRANSFPEXA, ALBUMPEXADEF, ABILITASCANNERESTERNO,
  QIMDATATABELLA2, QIMDATACAMPO2, QIMDATATABELLA3, QIMDATACAMPO3, ALBUM_MODELLO, BUTTONCOLOR, CRITERIONOMEALBUM)
VALUES (4, 'TUTTO', 1, 'Etichetta', 'QIMINVENTARISPEED', '/foto', 1, 3, 9, 'ANAMAG', 'CODICE', 'DESCRIZIONE1',
  'A-', 2, 1, 17, 1, 'COMMESSE', 'NUMERO', 'MACCHINE', 'CODICE', 5, '#123456', 6);
INSERT INTO VARNEKCONTROL (CODICESITUAZIONE, CONTROLLOCODICE, CONTROLLOETICHETTA) VALUES (4, 'ALTRO', 'Altro');
)");
  }

  // Declared before archive because members are initialised in declaration order and archive takes
  // its path from dir.
  test::TempDir dir;
  std::string archive = dir.File("archivio.fdb");
};

TEST_F(VarnekControlTest, FindFillsEveryColumnOfTheRowOfSituationAndCode) {
  db::Database db{test::TestConnector()};
  db.Connect(archive);
  db::Transaction transaction(db, db::TransactionKind::kSnapshot);
  ButtonConfigTable access(transaction);
  ButtonConfig to;
  ASSERT_TRUE(access.Find(4, "TUTTO", to));
  EXPECT_EQ(to.situation_code, 4);
  EXPECT_EQ(to.button_code, "TUTTO");
  EXPECT_EQ(to.active, 1);
  EXPECT_EQ(to.label, "Etichetta");
  EXPECT_EQ(to.function_type, "QIMINVENTARISPEED");
  EXPECT_EQ(to.image_path, "/foto");
  EXPECT_EQ(to.fill_item_photo, 1);
  EXPECT_EQ(to.photo_routing_rule, 3);
  // Rule() is derived from the stored rule rather than read as a field: this full row yields
  // kChainOfThree.
  EXPECT_EQ(to.Rule(), DataRule::kChainOfThree);
  EXPECT_EQ(to.lookup_table, "ANAMAG");
  EXPECT_EQ(to.lookup_field, "CODICE");
  EXPECT_EQ(to.result_field, "DESCRIZIONE1");
  EXPECT_EQ(to.result_prefix, "A-");
  EXPECT_EQ(to.viewer, 2);
  EXPECT_EQ(to.album_transfer, 1);
  EXPECT_EQ(to.default_album, 17);
  EXPECT_EQ(to.external_scanner, 1);
  EXPECT_EQ(to.data_table2, "COMMESSE");
  EXPECT_EQ(to.data_field2, "NUMERO");
  EXPECT_EQ(to.data_table3, "MACCHINE");
  EXPECT_EQ(to.data_field3, "CODICE");
  EXPECT_EQ(to.album_template, 5);
  EXPECT_EQ(to.button_color, "#123456");
  EXPECT_EQ(to.album_naming, 6);

  // The same access object and record again: nothing of the previous row survives in the null columns.
  ASSERT_TRUE(access.Find(4, "ALTRO", to));
  EXPECT_EQ(to.label, "Altro");
  // Null text columns read as empty strings and null integers as zero, and a zero rule reads as
  // kDefault.
  EXPECT_EQ(to.image_path, "");
  EXPECT_EQ(to.button_color, "");
  EXPECT_EQ(to.album_naming, 0);
  EXPECT_EQ(to.Rule(), DataRule::kDefault);

  EXPECT_FALSE(access.Find(5, "TUTTO", to));  // another situation
  EXPECT_FALSE(access.Find(4, "tutto", to));  // the code is compared exactly
  // A code holding quotes and an OR clause matches no row rather than every row: the code is
  // compared as one whole value.
  EXPECT_FALSE(access.Find(4, "TUTTO' OR '1'='1", to));
}

TEST_F(VarnekControlTest, FindWithoutTheColourColumnReadsTheColourAsEmpty) {
  {
    db::Database db{test::TestConnector()};
    db.Connect(archive);
    // Drops the colour column over its own connection, which ends with the block before the lookup
    // connects.
    db::RunSqlScript(db, "ALTER TABLE VARNEKCONTROL DROP BUTTONCOLOR;");
  }
  db::Database db{test::TestConnector()};
  db.Connect(archive);
  db::Transaction transaction(db, db::TransactionKind::kSnapshot);
  ButtonConfigTable access(transaction);
  ButtonConfig to;
  // Find still succeeds on the narrower table, and the columns after the missing one keep their
  // values.
  ASSERT_TRUE(access.Find(4, "TUTTO", to));
  EXPECT_EQ(to.button_color, "");
  EXPECT_EQ(to.album_template, 5);
  EXPECT_EQ(to.album_naming, 6);
}

TEST(VarnekControlData, FlagsAreSetExactlyByOneAndUnknownRulesReadAsTheDefault) {
  struct Case {
    int stored;
    bool flag;
    DataRule rule;
  };
  // Each stored value feeds three flags and the rule: the flags are true only for 1, and values
  // without a rule, such as -1 and 12, fall back to kDefault.
  const Case cases[] = {
      {0, false, DataRule::kDefault},  {1, true, DataRule::kZuliPrint},           {2, false, DataRule::kTolmar},
      {-1, false, DataRule::kDefault}, {11, false, DataRule::kCancelAssociation}, {12, false, DataRule::kDefault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    ButtonConfig data;
    // The chained assignment gives all four fields the same stored value.
    data.fill_item_photo = data.album_transfer = data.external_scanner = data.data_rule = c.stored;
    EXPECT_EQ(data.FillsItemPhoto(), c.flag);
    EXPECT_EQ(data.TransfersToAlbum(), c.flag);
    EXPECT_EQ(data.ExternalScannerEnabled(), c.flag);
    EXPECT_EQ(data.Rule(), c.rule);
  }
}

}  // namespace
}  // namespace varnek::request
