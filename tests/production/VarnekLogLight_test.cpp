/*
 * Tests the light log: how operation kinds and statuses turn into stored texts and back, the width
 * cut on file names, how folder and name join into a path, and the access object that inserts,
 * rewrites and loads VARNEKLOGLIGHT rows. Each access test builds a fresh archive in a temporary
 * folder and connects to it. The access object shares one snapshot transaction with the fixture,
 * so the raw SQL checks see rows the object has written but not committed. Unknown texts fall back
 * to toExportLavoro or sErrore instead of failing.
 */
#include "production/VarnekLogLight.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/Database.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "support/TestEnvironment.h"

namespace varnek {
namespace {

using enum TTipoOperazione;
using enum TStatusLight;

// Lookups are exact and case-sensitive. The empty text, the lower-case "import lavoro" and the
// partial "IMPORT" all read as toExportLavoro, so a wrong stored text cannot be told apart from an
// export.
TEST(VarnekLogLightData, StoredTextsAndUnknownOnesReadAsTheFirstValue) {
  EXPECT_EQ(ToText(toExportLavoro), "EXPORT LAVORO");
  EXPECT_EQ(ToText(toImportLavoro), "IMPORT LAVORO");
  EXPECT_EQ(ToText(sErrore), "ERRORE");
  EXPECT_EQ(ToText(sAccettato), "ACCETTATO");
  EXPECT_EQ(TipoOperazioneFromText("IMPORT LAVORO"), toImportLavoro);
  EXPECT_EQ(StatusLightFromText("ACCETTATO"), sAccettato);
  for (const char* unknown : {"", "import lavoro", "IMPORT"})
    EXPECT_EQ(TipoOperazioneFromText(unknown), toExportLavoro);
  for (const char* unknown : {"", "Accettato", "OK"}) EXPECT_EQ(StatusLightFromText(unknown), sErrore);

  TVarnekLogLightData record;
  // The setters write the stored text into the string fields, which is why the next checks compare
  // strings, not enum values.
  record.SetTipoOperazione(toImportLavoro);
  record.SetStatus(sAccettato);
  EXPECT_EQ(record.TipoOperazione, "IMPORT LAVORO");
  EXPECT_EQ(record.Status, "ACCETTATO");
  // A 200-character name keeps only its first 128 characters.
  record.FileOrigineNome = std::string(200, 'f');
  EXPECT_EQ(record.FileOrigineNome.Str(), std::string(128, 'f'));
}

TEST(VarnekLogLightData, FilePathsGetOneDelimiterBetweenFolderAndName) {
  struct Case {
    const char* folder;
    const char* name;
    const char* expected;
  };
  // One '/' goes between folder and name unless the folder already ends with one. An empty folder
  // still gives a leading "/", and an empty name leaves a trailing "/". Origin and destination
  // follow the same rule.
  const Case cases[] = {
      {"/lavori/macc7", "job.nc", "/lavori/macc7/job.nc"},
      {"/lavori/macc7/", "job.nc", "/lavori/macc7/job.nc"},
      {"", "job.nc", "/job.nc"},
      {"/lavori", "", "/lavori/"},
  };
  for (const Case& c : cases) {
    TVarnekLogLightData record;
    record.FileOriginePercorso = c.folder;
    record.FileOrigineNome = c.name;
    record.FileDestinazionePercorso = c.folder;
    record.FileDestinazioneNome = c.name;
    EXPECT_EQ(record.GetFileOrigine(), c.expected);
    EXPECT_EQ(record.GetFileDestinazione(), c.expected);
  }
}

// The members are built in declaration order. The snapshot transaction and the access object
// therefore exist on db before SetUp connects it to the new archive file.
class VarnekLogLightAccessTest : public testing::Test {
 protected:
  void SetUp() override {
    file = dir.File("archivio.fdb");
    test::CreateFixtureDatabase(test::Schema::Archive, file);
    db.Connect(file);
  }

  // Each event falls at the given hour of one fixed day, so the tests can identify and order rows
  // by hour alone. Id stays 0, so Insert assigns one.
  TVarnekLogLightData Evento(const std::string& dato, int macchina, TTipoOperazione tipo, TStatusLight status,
                             int ora) {
    TVarnekLogLightData record;
    record.DataOra = TDateTime::FromParts(2026, 5, 4, ora, 0, 0);
    record.DatoInput = dato;
    record.NrMacchina = macchina;
    record.SetTipoOperazione(tipo);
    record.SetStatus(status);
    return record;
  }

  // Reduces a loaded list to the hours of its DataOra. This checks which rows matched and their
  // order in one comparison.
  std::vector<int> Ore(const TVarnekLogLightList& list) {
    std::vector<int> ore;
    for (const auto& record : list) {
      int y, mo, d, h, mi, s, ms;
      record->DataOra.ToParts(y, mo, d, h, mi, s, ms);
      ore.push_back(h);
    }
    return ore;
  }

  test::TempDir dir;
  std::string file;
  Database db;
  Transaction transaction{db, TransactionKind::Snapshot};
  TVarnekLogLightDataAccess log{db, transaction};
};

// Insert on an Id of 0 takes the next id and writes it back into the record. Insert on a record
// that already has an id rewrites that row instead of adding one.
TEST_F(VarnekLogLightAccessTest, InsertTakesAnIdStoresEmptyValuesAsNullAndLoadsBack) {
  // Every text is empty and every number is zero. The query below expects all of them to be stored
  // as NULL.
  TVarnekLogLightData empty;
  log.Insert(empty);
  EXPECT_GT(empty.Id, 0);

  TVarnekLogLightData full = Evento("ORD_1", 7, toImportLavoro, sAccettato, 10);
  full.Certificato = "cert";
  full.UserAutenticaz = 3;
  full.Messaggio = "Lavoro importato";
  full.FileOriginePercorso = "/macchine/7";
  full.FileOrigineNome = "job.nc";
  full.FileDestinazionePercorso = "/archivio/ord_1";
  full.FileDestinazioneNome = "job d'origine.nc";
  log.Insert(full);
  // The second insert gets the id right after the first: ids come from one increasing sequence in
  // this fresh archive.
  EXPECT_EQ(full.Id, empty.Id + 1);
  full.Messaggio = "Lavoro importato di nuovo";
  log.Insert(full);  // the same id: the row is rewritten

  // Returns 1 only when every data column of the empty record's row is NULL. Any empty string or
  // zero that reached the table makes the count 0.
  Statement nulls(db, transaction,
                  "SELECT COUNT(*) AS N FROM VARNEKLOGLIGHT WHERE ID=:ID AND DATAORA IS NULL AND CERTIFICATO IS NULL "
                  "AND USER_AUTENTICAZ IS NULL AND DATOINPUT IS NULL AND TIPOOPERAZIONE IS NULL AND STATUS IS NULL "
                  "AND MESSAGGIO IS NULL AND FILEORIGINE_PERCORSO IS NULL AND FILEORIGINE_NOME IS NULL AND "
                  "FILEDESTINAZIONE_PERCORSO IS NULL AND FILEDESTINAZIONE_NOME IS NULL AND NR_MACCHINA IS NULL");
  nulls.Bind("ID", empty.Id);
  ASSERT_TRUE(nulls.ExecuteAndFetchFirst());
  EXPECT_EQ(nulls.Current().AsInteger("N"), 1);

  TVarnekLogLightData loaded;
  ASSERT_TRUE(log.Load(empty.Id, loaded));
  // Loading turns NULLs back into empty texts and zeros, so the reloaded record equals the
  // inserted one. The full record equals its latest version, with the second message, so the row
  // was rewritten in place.
  EXPECT_EQ(loaded, empty);
  ASSERT_TRUE(log.Load(full.Id, loaded));
  EXPECT_EQ(loaded, full);
  // An id with no row returns false.
  EXPECT_FALSE(log.Load(999, loaded));
}

// Inserted at hours 12, 9, 11, 8, 7 and 6. The row at 8 is excluded by status, the one at 7 by
// kind and the one at 6 by text, so the result is 9, 11, 12: oldest first, whatever the insert
// order.
TEST_F(VarnekLogLightAccessTest, LoadsByTextKindStatusAndMachineOldestFirst) {
  for (TVarnekLogLightData record : {
           Evento("ORD_1", 7, toExportLavoro, sAccettato, 12),
           Evento("ORD_1", 8, toExportLavoro, sAccettato, 9),
           Evento("ORD_1", 7, toExportLavoro, sAccettato, 11),
           Evento("ORD_1", 7, toExportLavoro, sErrore, 8),
           Evento("ORD_1", 7, toImportLavoro, sAccettato, 7),
           Evento("ORD_2", 7, toExportLavoro, sAccettato, 6),
       })
    log.Insert(record);

  TVarnekLogLightList list;
  ASSERT_TRUE(log.Load("ORD_1", toExportLavoro, sAccettato, list));
  EXPECT_EQ(Ore(list), (std::vector<int>{9, 11, 12}));
  list.clear();
  // Adding machine 7 drops the row at 9, which is on machine 8.
  ASSERT_TRUE(log.Load("ORD_1", 7, toExportLavoro, sAccettato, list));
  EXPECT_EQ(Ore(list), (std::vector<int>{11, 12}));
  list.clear();
  ASSERT_TRUE(log.Load("ORD_1", 7, toImportLavoro, sAccettato, list));
  EXPECT_EQ(Ore(list), (std::vector<int>{7}));
  list.clear();
  // No match returns false. The list was cleared beforehand and stays empty.
  EXPECT_FALSE(log.Load("ORD_1", 9, toExportLavoro, sAccettato, list));
  EXPECT_FALSE(log.Load("ORD_3", toExportLavoro, sAccettato, list));
  EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace varnek
