// Every table whose key comes from a generator, written through its own access class: a new row never replaces one
// that holds the key the generator hands out (rows imported by other programs leave the generator behind).
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "agenda/Agenda.h"
#include "archive/ExternalDocuments.h"
#include "archive/ItemPhoto.h"
#include "archive/LightLog.h"
#include "archive/ScanLog.h"
#include "archive/TranscodingTables.h"
#include "common/Exceptions.h"
#include "db/Database.h"
#include "db/GeneratedKeyTable.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "photos/Albums.h"
#include "support/TestEnvironment.h"
#include "warehouse/CountStore.h"
#include "warehouse/GoodsInStore.h"

namespace varnek::db {
namespace {

// Builds a callback that opens the access class over the transaction, default-constructs a record
// and saves it through the given member; the default record has no key, so the save must take one
// from the generator. DDTCAR and COLPAL_IN name the template arguments explicitly so the Insert
// taking that record type is the one chosen.
template <class Table, class Record>
std::function<void(Transaction&)> SavesNew(void (Table::*save)(Record&)) {
  return [save](Transaction& transaction) {
    Table table(transaction);
    Record record;
    (table.*save)(record);
  };
}

// Transcoding tables share one class chosen by name, so no member pointer can tell them apart; the
// callback otherwise saves a default row the same way SavesNew does.
std::function<void(Transaction&)> SavesNewTranscoding(archive::TranscodingTableName name) {
  return [name](Transaction& transaction) {
    archive::TranscodingTable table(transaction, name);
    archive::TranscodingRow row;
    table.Save(row);
  };
}

// One table under test: its key column, the generator that feeds that key, and a way to save a
// keyless record into it.
struct Case {
  const char* table;
  const char* key;
  const char* generator;
  const char* marked_column;  // a text column of the old row, which a replacing write would clear
  // Writes one new keyless record in the given transaction and throws DatabaseError when the
  // generated key is taken.
  std::function<void(Transaction&)> save_new;
};

// QIMDATI1 and QIMDATI2 are both checked against the IDQIMDATI1COUNTER generator, so a row of
// either table can take a key the other expects.
std::vector<Case> Cases() {
  using archive::TranscodingTableName;
  return {
      {"VARNEKLOG", "ID", "VARNEKLOG_ID", "DATOINPUT", SavesNew(&archive::ScanLog::UpdateOrInsert)},
      {"VARNEKLOGLIGHT", "ID", "ID_VARNEKLOGLIGHT_COUNTER", "DATOINPUT", SavesNew(&archive::LightLog::Insert)},
      {"QIMDATI1", "ID", "IDQIMDATI1COUNTER", "DESCRIZIONE1",
       SavesNewTranscoding(TranscodingTableName::kCustomerCodes)},
      {"QIMDATI2", "ID", "IDQIMDATI1COUNTER", "DESCRIZIONE1", SavesNewTranscoding(TranscodingTableName::kBarcodes)},
      {"QIMITEMPHOTO", "ID", "IDQIMITEMPHOTOCOUNTER", "CODICEITEM", SavesNew(&archive::ItemPhotoTable::Insert)},
      {"QIMALBUMPEXA", "ID", "IDQIMALBUMPEXACOUNTER", "NOMEALBUM", SavesNew(&photos::AlbumTables::SaveAlbum)},
      {"QIMTRANSFLOG", "ID", "IDQIMTRANSFLOGCOUNTER", "NOTE", SavesNew(&photos::AlbumTables::SaveTransfer)},
      {"DOCESTERNI", "ID", "IDDOCESTERNICOUNTER", "NOMEFILE", SavesNew(&archive::AttachmentTables::InsertDocument)},
      {"DOCESTERNICOLL", "ID", "IDDOCESTERNICOLLCOUNTER", "TIPOCOLLEGAMENTO",
       SavesNew(&archive::AttachmentTables::InsertLink)},
      {"CONTATT", "CODICE", "CODICECONTATTCOUNTER", "TITOLO", SavesNew(&agenda::Agenda::InsertContact)},
      {"DDTCAR", "ID", "IDDDTCARCOUNTER", "NDOCUMENTO",
       SavesNew<warehouse::GoodsInStore, warehouse::IncomingNote>(&warehouse::GoodsInStore::Insert)},
      {"COLPAL_IN", "ID_COLPAL", "ID_COLPAL_COUNTER", "CODICECOLPAL",
       SavesNew<warehouse::GoodsInStore, warehouse::ReceivedPackage>(&warehouse::GoodsInStore::Insert)},
      {"QIMINVENTARI", "ID", "QIMINVENTARI_ID", "ARTICOLO", SavesNew(&warehouse::CountStore::Save)},
  };
}

// Runs the query and returns the first column of every fetched row as text, in fetch order; a
// query with no rows gives an empty vector.
std::vector<std::string> FirstColumn(Transaction& transaction, const std::string& sql) {
  Statement query(transaction, sql);
  std::vector<std::string> values;
  for (query.Execute(); query.Fetch();) values.push_back(Row::ToString(query.Current().Value(size_t{0})));
  return values;
}

// Each case runs in its own snapshot transaction that is rolled back at the end, so the cases
// share the fixture database without seeing each other's rows.
TEST(GeneratedKeyTablesTest, ANewRowWhoseKeyIsTakenFailsAndLeavesTheOldRowAlone) {
  test::TempDir dir;
  test::CreateFixtureDatabase(test::Schema::kArchive, dir.File("archivio.fdb"));
  Database database{test::TestConnector()};
  database.Connect(dir.File("archivio.fdb"));
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.table);
    Transaction transaction(database, TransactionKind::kSnapshot);
    // A row written by another program with the key the generator hands out next.
    const std::string current =
        FirstColumn(transaction, fmt::format("SELECT GEN_ID({},0) FROM RDB$DATABASE", c.generator)).front();
    // GEN_ID with step 0 reads the generator without advancing it; if it stands at 41, the old row
    // takes 42, the key the next save would be handed.
    const int64_t taken = std::stoll(current) + 1;
    Statement(transaction,
              fmt::format("INSERT INTO {} ({}, {}) VALUES ({}, 'VECCHIA')", c.table, c.key, c.marked_column, taken))
        .Execute();

    // A save that returns has written over the old row, which ADD_FAILURE reports; the expected
    // path is the DatabaseError below.
    try {
      c.save_new(transaction);
      ADD_FAILURE() << "the new row was written over the old one";
    } catch (const DatabaseError& failure) {
      // The message names the key column, the taken value, the table and the generator, and states
      // that no row was replaced.
      EXPECT_EQ(std::string(failure.what()),
                fmt::format("{} {} di {} è già presente: il generatore {} è rimasto indietro rispetto alle righe "
                            "dell'archivio (nessuna riga è stata sostituita)",
                            c.key, taken, c.table, c.generator));
    }
    // A NULL marked column shows as "42:", so a write that replaced the old row and cleared the
    // column would show up here instead of "42:VECCHIA".
    const std::string rows =
        fmt::format("SELECT {} || ':' || COALESCE({}, '') FROM {} ORDER BY {}", c.key, c.marked_column, c.table, c.key);
    // Only the old row is there, still marked: the failed save left no row behind.
    EXPECT_EQ(FirstColumn(transaction, rows), std::vector<std::string>{fmt::format("{}:VECCHIA", taken)});

    // The generator has moved past the taken key: the next new row gets a key of its own.
    c.save_new(transaction);
    // The failed attempt moved the generator on, so this save takes taken + 1, say 43, and its
    // default record leaves the marked column NULL, giving "43:".
    EXPECT_EQ(FirstColumn(transaction, rows),
              (std::vector<std::string>{fmt::format("{}:VECCHIA", taken), fmt::format("{}:", taken + 1)}));
    // Rolling back removes both rows so the next case starts from the fixture as created.
    transaction.Rollback();
  }
}

}  // namespace
}  // namespace varnek::db
