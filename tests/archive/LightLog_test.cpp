/*
 * Tests the light log of file transfers. Without a database, it checks the stored texts of the
 * kind and status values, the entry's setters, the length cap on a field and how file paths are
 * joined. On a fixture archive, LightLog writes entries with Insert and reads them back with Load,
 * either one entry by id or a list filtered by input text, kind, status and optionally machine.
 * Every fixture test works inside a single snapshot transaction that the fixture holds for the
 * whole test.
 */
#include "archive/LightLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/Database.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "support/TestEnvironment.h"

namespace varnek::archive {
namespace {

using enum TransferKind;
using enum TransferStatus;

TEST(VarnekLogLightData, StoredTextsAndUnknownOnesReadAsTheFirstValue) {
  EXPECT_EQ(ToText(kExportJob), "EXPORT LAVORO");
  EXPECT_EQ(ToText(kImportJob), "IMPORT LAVORO");
  EXPECT_EQ(ToText(kError), "ERRORE");
  EXPECT_EQ(ToText(kAccepted), "ACCETTATO");
  EXPECT_EQ(TransferKindFromText("IMPORT LAVORO"), kImportJob);
  EXPECT_EQ(TransferStatusFromText("ACCETTATO"), kAccepted);
  // Reading from text is exact and case-sensitive; unknown text falls back to the first value of
  // each enum.
  for (const char* unknown : {"", "import lavoro", "IMPORT"}) EXPECT_EQ(TransferKindFromText(unknown), kExportJob);
  for (const char* unknown : {"", "Accettato", "OK"}) EXPECT_EQ(TransferStatusFromText(unknown), kError);

  LightLogEntry record;
  record.SetTransferKind(kImportJob);
  record.SetStatus(kAccepted);
  EXPECT_EQ(record.transfer_kind, "IMPORT LAVORO");
  EXPECT_EQ(record.status, "ACCETTATO");
  record.source_name = std::string(200, 'f');
  // A source name of 200 characters is kept as its first 128.
  EXPECT_EQ(record.source_name.Str(), std::string(128, 'f'));
}

TEST(VarnekLogLightData, FilePathsGetOneDelimiterBetweenFolderAndName) {
  struct Case {
    const char* folder;
    const char* name;
    const char* expected;
  };
  // One delimiter is placed between folder and name. An empty folder gives a leading one and an
  // empty name leaves a trailing one. A folder written with backslashes is joined with a
  // backslash.
  const Case cases[] = {
      {"/lavori/macc7", "job.nc", "/lavori/macc7/job.nc"},
      {"/lavori/macc7/", "job.nc", "/lavori/macc7/job.nc"},
      {"", "job.nc", "/job.nc"},
      {"/lavori", "", "/lavori/"},
      {"C:\\Lavori\\", "job.nc", "C:\\Lavori\\job.nc"},  // folders of Windows archives
      {"C:\\Lavori", "job.nc", "C:\\Lavori\\job.nc"},
  };
  for (const Case& c : cases) {
    LightLogEntry record;
    record.source_folder = c.folder;
    record.source_name = c.name;
    record.destination_folder = c.folder;
    record.destination_name = c.name;
    EXPECT_EQ(record.SourceFile(), c.expected);
    EXPECT_EQ(record.DestinationFile(), c.expected);
  }
}

class VarnekLogLightAccessTest : public testing::Test {
 protected:
  void SetUp() override {
    file = dir.File("archivio.fdb");
    test::CreateFixtureDatabase(test::Schema::kArchive, file);
    db.Connect(file);
  }

  // One entry at the given hour of a fixed day, so the hours alone show the order of a loaded
  // list.
  LightLogEntry Evento(const std::string& candidate, int machine, TransferKind kind, TransferStatus status, int hour) {
    LightLogEntry record;
    record.timestamp = DateTime::FromParts(2026, 5, 4, hour, 0, 0);
    record.input = candidate;
    record.machine_number = machine;
    record.SetTransferKind(kind);
    record.SetStatus(status);
    return record;
  }

  // The hours of a loaded list in its order, for checking both which entries were selected and how
  // they are sorted.
  std::vector<int> Ore(const LightLogEntries& list) {
    std::vector<int> ore;
    for (const auto& record : list) {
      int y, mo, d, h, mi, s, ms;
      record->timestamp.ToParts(y, mo, d, h, mi, s, ms);
      ore.push_back(h);
    }
    return ore;
  }

  test::TempDir dir;
  std::string file;
  db::Database db{test::TestConnector()};
  db::Transaction transaction{db, db::TransactionKind::kSnapshot};
  // Built in declaration order: the log on the transaction, and the transaction on the database.
  LightLog log{transaction};
};

TEST_F(VarnekLogLightAccessTest, InsertTakesAnIdStoresEmptyValuesAsNullAndLoadsBack) {
  LightLogEntry empty;
  // A default entry is inserted and given an id above zero.
  log.Insert(empty);
  EXPECT_GT(empty.id, 0);

  LightLogEntry full = Evento("ORD_1", 7, kImportJob, kAccepted, 10);
  full.certificate = "cert";
  full.user_code = 3;
  full.message = "Lavoro importato";
  full.source_folder = "/macchine/7";
  full.source_name = "job.nc";
  full.destination_folder = "/archivio/ord_1";
  full.destination_name = "job d'origine.nc";
  log.Insert(full);
  // Consecutive inserts take consecutive ids.
  EXPECT_EQ(full.id, empty.id + 1);
  full.message = "Lavoro importato di nuovo";
  log.Insert(full);  // the same id: the row is rewritten

  // Every column of the default entry's row is NULL, since its fields are all empty.
  db::Statement nulls(
      transaction,
      "SELECT COUNT(*) AS N FROM VARNEKLOGLIGHT WHERE ID=:ID AND DATAORA IS NULL AND CERTIFICATO IS NULL "
      "AND USER_AUTENTICAZ IS NULL AND DATOINPUT IS NULL AND TIPOOPERAZIONE IS NULL AND STATUS IS NULL "
      "AND MESSAGGIO IS NULL AND FILEORIGINE_PERCORSO IS NULL AND FILEORIGINE_NOME IS NULL AND "
      "FILEDESTINAZIONE_PERCORSO IS NULL AND FILEDESTINAZIONE_NOME IS NULL AND NR_MACCHINA IS NULL");
  nulls.Bind("ID", empty.id);
  ASSERT_TRUE(nulls.ExecuteAndFetchFirst());
  EXPECT_EQ(nulls.Current().AsInteger("N"), 1);

  LightLogEntry loaded;
  ASSERT_TRUE(log.Load(empty.id, loaded));
  // Both entries read back equal to what was inserted; the full one carries the message written by
  // the second insert.
  EXPECT_EQ(loaded, empty);
  ASSERT_TRUE(log.Load(full.id, loaded));
  EXPECT_EQ(loaded, full);
  // An unknown id returns false.
  EXPECT_FALSE(log.Load(999, loaded));
}

TEST_F(VarnekLogLightAccessTest, LoadsByTextKindStatusAndMachineOldestFirst) {
  for (LightLogEntry record : {
           Evento("ORD_1", 7, kExportJob, kAccepted, 12),
           Evento("ORD_1", 8, kExportJob, kAccepted, 9),
           Evento("ORD_1", 7, kExportJob, kAccepted, 11),
           Evento("ORD_1", 7, kExportJob, kError, 8),
           Evento("ORD_1", 7, kImportJob, kAccepted, 7),
           Evento("ORD_2", 7, kExportJob, kAccepted, 6),
       })
    log.Insert(record);

  LightLogEntries list;
  // Export and accepted entries for ORD_1 on any machine are those at hours 12, 9 and 11, returned
  // oldest first. The error entry, the import entry and ORD_2 are left out.
  ASSERT_TRUE(log.Load("ORD_1", kExportJob, kAccepted, list));
  EXPECT_EQ(Ore(list), (std::vector<int>{9, 11, 12}));
  list.clear();
  // Filtering on machine 7 drops the 9 o'clock entry, which is on machine 8.
  ASSERT_TRUE(log.Load("ORD_1", 7, kExportJob, kAccepted, list));
  EXPECT_EQ(Ore(list), (std::vector<int>{11, 12}));
  list.clear();
  ASSERT_TRUE(log.Load("ORD_1", 7, kImportJob, kAccepted, list));
  EXPECT_EQ(Ore(list), (std::vector<int>{7}));
  list.clear();
  // No match returns false and leaves the list empty.
  EXPECT_FALSE(log.Load("ORD_1", 9, kExportJob, kAccepted, list));
  EXPECT_FALSE(log.Load("ORD_3", kExportJob, kAccepted, list));
  EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace varnek::archive
