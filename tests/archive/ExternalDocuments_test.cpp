// Attaching files to management-system documents, on a fixture archive.
#include "archive/ExternalDocuments.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/Exceptions.h"
#include "db/Database.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "support/TestEnvironment.h"

namespace varnek::archive {
namespace {

// The fixture configures base folder 5 for the OrdC situation and holds two customer orders with
// their series OC1 and OC2.
class AttachmentsTest : public testing::Test {
 protected:
  void SetUp() override {
    test::CreateFixtureDatabase(test::Schema::kArchive, file_);
    for (const char* sql : {
             "INSERT INTO PERCORSIBASE (ID, PERCORSO) VALUES (5, 'C:\\Foto')",
             "INSERT INTO PERCORSIBASESITUAZIONI (IDPERCORSO, NOMESITUAZIONE) VALUES (5, 'OrdC')",
             "INSERT INTO ORDC (ID, DATADOCUMENTO, NDOCUMENTO, CODICECLIENTE, SERDOC) "
             "VALUES (1, '2024-03-05', '123', 'C1', 'OC1')",
             "INSERT INTO ORDC (ID, DATADOCUMENTO, NDOCUMENTO, CODICECLIENTE, SERDOC) "
             "VALUES (2, '2024-12-31', '7', 'C2', 'OC2')",
         })
      test::ExecSql(file_, sql);
    // The fixture rows are written before the test's own connection is made.
    database_.Connect(file_);
  }

  // Reads the first column of the first row as text; used both for counts and for single stored
  // values.
  std::string Count(db::Transaction& transaction, const std::string& sql) {
    db::Statement query(transaction, sql);
    query.ExecuteAndFetchFirst();
    return db::Row::ToString(query.Current().Value(size_t{0}));
  }

  test::TempDir folder_;
  // Declared after folder_, so the temporary folder already exists when this file name is built
  // from it.
  std::string file_ = folder_.File("archivio.fdb");
  db::Database database_{test::TestConnector()};
};

TEST_F(AttachmentsTest, AFileInTheBaseFolderIsOneDocumentLinkedToEachOrderOnce) {
  db::Transaction transaction(database_);
  AttachmentTables tables(transaction);
  DocumentAttacher attacher(tables, 9, DateTime::FromParts(2025, 1, 2));
  // A base folder must be chosen before any Attach; it is picked through the situation configured
  // for the table.
  attacher.ChooseBasePath("ORDC");
  attacher.Attach("c:\\foto\\a.jpg", "OC1");  // case ignored
  // The same file linked to a second order adds no second document, only a second link.
  attacher.Attach("c:\\foto\\a.jpg", "OC2");
  try {
    // The same file on the same order, differing only by case, is refused.
    attacher.Attach("C:\\Foto\\a.jpg", "OC1");
    FAIL() << "attached twice";
  } catch (const OperationError& error) {
    EXPECT_STREQ(error.what(), "File già presente tra gli allegati");
  }
  // A file in a subfolder of the base stores that subfolder, 2024, as its partial path.
  attacher.Attach("C:\\Foto\\2024\\b.jpg", "OC1");
  // The empty partial path is stored as NULL and found again.
  EXPECT_EQ(Count(transaction, "SELECT COUNT(*) FROM DOCESTERNI WHERE PERCORSOPARZIALE IS NULL"), "1");
  EXPECT_EQ(Count(transaction, "SELECT PERCORSOPARZIALE FROM DOCESTERNI WHERE NOMEFILE='b.jpg'"), "2024");
  const std::vector<DocumentLink> links = tables.LinksOf(Situation::kCustomerOrder, 1);
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[1].line, 2);
  EXPECT_EQ(links[0].description, "Data doc.: 05/03/2024 Num. doc.: 123");
  EXPECT_EQ(links[0].customer_code, "C1");
  EXPECT_EQ(tables.LinksOf(Situation::kCustomerOrder, 2).at(0).line, 1);
  // a base folder written the Windows way keeps its delimiter
  EXPECT_EQ(FileOfDocument(tables, links[1].document_id), "C:\\Foto\\2024\\b.jpg");
}

TEST_F(AttachmentsTest, TheFilesOfARecordAreThoseWhoseRowAndFileExist) {
  test::WriteFile(folder_.Path() / "sub" / "there.pdf", "x");
  // A link in the base folder to a file outside it is no file of the base path.
  test::TempDir elsewhere;
  test::WriteFile(elsewhere.Path() / "secret.pdf", "s");
  // A symbolic link placed inside the base folder whose target lies outside it.
  std::filesystem::create_symlink(elsewhere.Path() / "secret.pdf", folder_.Path() / "sub" / "link.pdf");
  // Document 1 exists, document 2's file is gone, and document 3 is the outward link. Contact 5
  // links to all three and also to document 99, which has no row.
  for (const char* sql : {
           "INSERT INTO DOCESTERNI (ID, PERCORSOBASE, PERCORSOPARZIALE, NOMEFILE) VALUES (3, 6, 'sub', 'link.pdf')",
           "INSERT INTO DOCESTERNICOLL (ID, IDDOCESTERNO, NRIGA, TIPOCOLLEGAMENTO, RIFCOLLEGAMENTO) "
           "VALUES (4, 3, 4, 'CONTATTI', 5)",
           "INSERT INTO DOCESTERNI (ID, PERCORSOBASE, PERCORSOPARZIALE, NOMEFILE) VALUES (1, 6, 'sub', 'there.pdf')",
           "INSERT INTO DOCESTERNI (ID, PERCORSOBASE, NOMEFILE) VALUES (2, 6, 'gone.pdf')",
           "INSERT INTO DOCESTERNICOLL (ID, IDDOCESTERNO, NRIGA, TIPOCOLLEGAMENTO, RIFCOLLEGAMENTO) "
           "VALUES (1, 2, 1, 'CONTATTI', 5)",
           "INSERT INTO DOCESTERNICOLL (ID, IDDOCESTERNO, NRIGA, TIPOCOLLEGAMENTO, RIFCOLLEGAMENTO) "
           "VALUES (2, 99, 2, 'CONTATTI', 5)",
           "INSERT INTO DOCESTERNICOLL (ID, IDDOCESTERNO, NRIGA, TIPOCOLLEGAMENTO, RIFCOLLEGAMENTO) "
           "VALUES (3, 1, 3, 'CONTATTI', 5)",
       })
    test::ExecSql(file_, sql);
  // Base folder 6 is the temporary folder itself, written as a native path.
  test::ExecSql(file_, "INSERT INTO PERCORSIBASE (ID, PERCORSO) VALUES (6, :P)", {{"P", folder_.Path().string()}});
  db::Transaction transaction(database_);
  AttachmentTables tables(transaction);
  // Only document 1 is returned: 2 has no file, 99 no row, and 3 leads out of its folder.
  const std::vector<ExternalDocument> files = AttachedFiles(tables, Situation::kContacts, 5);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(FileOfDocument(tables, files[0]), (folder_.Path() / "sub" / "there.pdf").string());
  try {
    FileOfDocument(tables, 3);
    FAIL() << "a link out of the base folder was followed";
  } catch (const OperationError& error) {
    EXPECT_STREQ(error.what(), "Doc. esterno ID 3: il file non è sotto il suo percorso base");
  }
  try {
    FileOfDocument(tables, 99);
    FAIL() << "found";
  } catch (const OperationError& error) {
    EXPECT_STREQ(error.what(), "Doc. esterno ID 99 non trovato in archivio");
  }
}

TEST_F(AttachmentsTest, RefusalsNameTheirCause) {
  db::Transaction transaction(database_);
  AttachmentTables tables(transaction);
  DocumentAttacher attacher(tables, 9, DateTime::FromParts(2025, 1, 2));
  // An unknown table is refused, table names are matched by case, and a known table with no base
  // folder configured is refused as well.
  const std::pair<const char*, const char*> choices[] = {
      {"FATTURE", "Tabella FATTURE non gestita"},
      {"ordc", "Tabella ordc non gestita"},
      {"DDT", "Nessun percorso base configurato per la situazione DDT"},
  };
  for (const auto& [table, message] : choices) {
    try {
      attacher.ChooseBasePath(table);
      FAIL() << table;
    } catch (const OperationError& error) {
      EXPECT_STREQ(error.what(), message);
    }
  }
  attacher.ChooseBasePath("ORDC");
  // A file outside the base folder is refused on its path. A file inside it is refused because the
  // order it names does not exist.
  const std::pair<const char*, const char*> files[] = {
      {"C:\\Foto2\\a.jpg", "Percorso C:\\Foto2\\ non compabile con il percorso base C:\\Foto"},
      {"C:\\Foto\\a.jpg", nullptr},
  };
  for (const auto& [file, message] : files) {
    try {
      attacher.Attach(file, message ? "OC1" : "NESSUNO");
      FAIL() << file;
    } catch (const OperationError& error) {
      EXPECT_STREQ(error.what(), message ? message : "Documento NESSUNO (OrdC) non trovato");
    }
  }
  // Situation names are matched exactly; any other spelling gives kUnassigned.
  EXPECT_EQ(SituationNamed("Contatti"), Situation::kUnassigned);
  EXPECT_EQ(SituationNamed("CONTATTI"), Situation::kContacts);
}

// The one check every handed-out stored file passes, attachments and item photos alike.
TEST(StoredFileTest, AFileLeadsOutOfItsFolderByItsPathItsNameOrALink) {
  test::TempDir folder;
  test::TempDir elsewhere;
  test::WriteFile(folder.Path() / "sub" / "in.jpg", "x");
  test::WriteFile(elsewhere.Path() / "secret.jpg", "s");
  std::filesystem::create_symlink(elsewhere.Path() / "secret.jpg", folder.Path() / "sub" / "link.jpg");
  struct Case {
    const char* below;
    const char* name;
    bool leads_out;
  };
  // A missing file still counts as inside its folder. A `..` segment counts as leading out even
  // when the path would resolve back inside; so do an absolute subfolder, a separator in the name,
  // and a link to a file outside.
  const Case cases[] = {
      {"sub", "in.jpg", false}, {"", "missing.jpg", false}, {"sub/../sub", "in.jpg", true},
      {"/sub", "in.jpg", true}, {"", "sub/in.jpg", true},   {"sub", "link.jpg", true},
      {"sub", "..", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.below) + " | " + c.name);
    EXPECT_EQ(LeadsOutOfFolder(folder.Path().string(), c.below, c.name), c.leads_out);
  }
  // StoredFileIn joins folder, subfolder and name into the same path a native join gives.
  EXPECT_EQ(StoredFileIn(folder.Path().string(), "sub", "in.jpg"), (folder.Path() / "sub" / "in.jpg").string());
}

}  // namespace
}  // namespace varnek::archive
