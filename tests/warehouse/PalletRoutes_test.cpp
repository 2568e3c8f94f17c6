// "/QimPal/..." in process.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "common/Base64.h"
#include "support/WarehouseServer.h"

namespace varnek::warehouse {
namespace {

using test::WarehouseServer;
using Json = nlohmann::json;

// The only user; FindColPal and DownloadAllegato are called as this user.
constexpr int kUser = 1;

// The settings give pallet codes the prefix CP and six digits, which FindColPal checks before any
// lookup. Attachments live in an "allegati" folder inside the server's folder.
class PalletRoutesTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<WarehouseServer>();
    WarehouseServer& s = *server_;
    s.Company().AddUser(kUser, "utente", "");
    s.AddSetting("ColPalInPrefisso", "CP");
    s.AddSetting("ColPalInCifre", "6");
    // The photo's 100 bytes encode to more than 76 Base64 characters, so the download shows a line
    // break. segreto.txt sits in the parent folder, outside the base folder.
    const std::filesystem::path base = Base();
    std::filesystem::create_directories(base / "ddt" / "2025");
    test::WriteFile(base / "ddt" / "2025" / "bolla.pdf", "%PDF bolla");
    test::WriteFile(base / "foto.jpg", std::string(100, '\xFF'));
    test::WriteFile(base.parent_path() / "segreto.txt", "segreto");
    // DC is a goods-in line and VE is not. Pallets 7–12 cover: a complete note, a note without
    // supplier, a missing supplier, a line of the wrong type, an unknown line and a missing note.
    // Attachments are linked to a note by type 'DDTCar' and the note id in RIFCOLLEGAMENTO.
    const std::string rows[] = {
        "INSERT INTO LINEE (NOME, TIPO) VALUES ('DC', 'DCAR')",
        "INSERT INTO LINEE (NOME, TIPO) VALUES ('VE', 'DDT')",
        "INSERT INTO FORNITO (CODICE, RAGSOC) VALUES ('F01', 'BETA SPA')",
        "INSERT INTO DDTCAR (ID, LINEA, DATADOCUMENTO, NDOCUMENTO, CODICEFORNITORE) "
        "VALUES (1, 'DC', '2025-05-02', '00042/A', 'F01')",
        "INSERT INTO DDTCAR (ID, LINEA, DATADOCUMENTO, NDOCUMENTO) VALUES (2, 'DC', '2025-05-03', '00043/A')",
        "INSERT INTO DDTCAR (ID, LINEA, DATADOCUMENTO, NDOCUMENTO, CODICEFORNITORE) "
        "VALUES (3, 'DC', '2025-05-04', '00044/A', 'F99')",
        "INSERT INTO DDTCAR (ID, LINEA, DATADOCUMENTO, NDOCUMENTO) VALUES (4, 'DC', '2025-05-05', '00045/A')",
        "INSERT INTO COLPAL_IN (ID_COLPAL, CODICECOLPAL, LINEADOCIN, IDDOCIN) VALUES (7, 'CP000007', 'DC', 1)",
        "INSERT INTO COLPAL_IN (ID_COLPAL, CODICECOLPAL, LINEADOCIN, IDDOCIN) VALUES (8, 'CP000008', 'DC', 2)",
        "INSERT INTO COLPAL_IN (ID_COLPAL, CODICECOLPAL, LINEADOCIN, IDDOCIN) VALUES (9, 'CP000009', 'DC', 3)",
        "INSERT INTO COLPAL_IN (ID_COLPAL, CODICECOLPAL, LINEADOCIN, IDDOCIN) VALUES (10, 'CP000010', 'VE', 1)",
        "INSERT INTO COLPAL_IN (ID_COLPAL, CODICECOLPAL, LINEADOCIN, IDDOCIN) VALUES (11, 'CP000011', 'XX', 1)",
        "INSERT INTO COLPAL_IN (ID_COLPAL, CODICECOLPAL, LINEADOCIN, IDDOCIN) VALUES (12, 'CP000012', 'DC', 77)",
        "INSERT INTO PERCORSIBASE (ID, PERCORSO) VALUES (1, '" + base.string() + "')",
        "INSERT INTO DOCESTERNI (ID, PERCORSOBASE, PERCORSOPARZIALE, NOMEFILE) VALUES (20, 1, 'ddt/2025', 'bolla.pdf')",
        "INSERT INTO DOCESTERNI (ID, PERCORSOBASE, NOMEFILE) VALUES (21, 1, 'foto.jpg')",
        "INSERT INTO DOCESTERNI (ID, PERCORSOBASE, NOMEFILE) VALUES (22, 1, 'cancellato.pdf')",
        "INSERT INTO DOCESTERNI (ID, PERCORSOBASE, PERCORSOPARZIALE, NOMEFILE) VALUES (23, 1, '..', 'segreto.txt')",
        "INSERT INTO DOCESTERNI (ID, PERCORSOBASE, NOMEFILE) VALUES (24, 1, 'foto.jpg')",
        // note 1: three files (one deleted from disk), one row missing, one file outside its base folder
        "INSERT INTO DOCESTERNICOLL (ID, IDDOCESTERNO, NRIGA, TIPOCOLLEGAMENTO, RIFCOLLEGAMENTO) "
        "VALUES (1, 21, 2, 'DDTCar', 1)",
        "INSERT INTO DOCESTERNICOLL (ID, IDDOCESTERNO, NRIGA, TIPOCOLLEGAMENTO, RIFCOLLEGAMENTO) "
        "VALUES (2, 20, 1, 'DDTCar', 1)",
        "INSERT INTO DOCESTERNICOLL (ID, IDDOCESTERNO, NRIGA, TIPOCOLLEGAMENTO, RIFCOLLEGAMENTO) "
        "VALUES (3, 22, 3, 'DDTCar', 1)",
        "INSERT INTO DOCESTERNICOLL (ID, IDDOCESTERNO, NRIGA, TIPOCOLLEGAMENTO, RIFCOLLEGAMENTO) "
        "VALUES (4, 99, 4, 'DDTCar', 1)",
        "INSERT INTO DOCESTERNICOLL (ID, IDDOCESTERNO, NRIGA, TIPOCOLLEGAMENTO, RIFCOLLEGAMENTO) "
        "VALUES (5, 23, 5, 'DDTCar', 1)",
        // the same id of another kind of record, and a note without pallets
        "INSERT INTO DOCESTERNICOLL (ID, IDDOCESTERNO, NRIGA, TIPOCOLLEGAMENTO, RIFCOLLEGAMENTO) "
        "VALUES (6, 24, 1, 'OrdC', 1)",
        "INSERT INTO DOCESTERNICOLL (ID, IDDOCESTERNO, NRIGA, TIPOCOLLEGAMENTO, RIFCOLLEGAMENTO) "
        "VALUES (7, 24, 1, 'DDTCar', 4)",
    };
    for (const std::string& sql : rows) s.Company().ExecArchive(sql);
    s.Company().Server().Start();
  }
  static void TearDownTestSuite() { server_.reset(); }

  // Computed from the server's folder on each call, so it matches the path stored in PERCORSIBASE.
  static std::filesystem::path Base() { return server_->Company().Server().Folder() / "allegati"; }
  static Json Find(const std::string& code) { return server_->Post("/QimPal/FindColPal", kUser, {{"Codice", code}}); }
  static Json Download(int id) { return server_->Post("/QimPal/DownloadAllegato", kUser, {{"Id", id}}); }

  static inline std::unique_ptr<WarehouseServer> server_;
};

// Only files linked to note 1 that exist on disk and lie under their base folder are listed, in
// NRIGA order. So 20 comes before 21, and 22, 23 and the link to 99 are left out.
TEST_F(PalletRoutesTest, APalletAnswersItsNoteSupplierAndTheAttachmentsOnDisk) {
  EXPECT_EQ(Find("CP000007"), Json::parse(R"({"Status":"1","Messaggio":"","Barcode":"CP000007",
      "Documento":{"Id":1,"DataDocumento":"2025-05-02","NumeroDocumento":"00042/A","Linea":"DC"},
      "Fornitore":{"Codice":"F01","RagSoc":"BETA SPA"},
      "Allegati":[{"Id":20,"NomeFile":"bolla.pdf"},{"Id":21,"NomeFile":"foto.jpg"}]})"));
  const Json without_supplier = Find("CP000008");
  EXPECT_EQ(without_supplier["Status"], "1");
  // A note with no supplier gives empty supplier fields rather than an error.
  EXPECT_EQ(without_supplier["Fornitore"], Json({{"Codice", ""}, {"RagSoc", ""}}));
  EXPECT_EQ(without_supplier["Allegati"], Json::array());
}

TEST_F(PalletRoutesTest, CodesAndReferencesThatLeadNowhereAreRefused) {
  // Codes that fail the prefix-and-digits check are answered "Non riconosciuto" without a lookup.
  // A lower-case prefix passes the check but matches no stored code. The other cases name the
  // missing supplier, line or note, or a line of the wrong type.
  const std::pair<std::string, std::string> cases[] = {
      {"CP00007", "Non riconosciuto"},
      {"CPX00007", "Non riconosciuto"},
      {"CP00000A", "Non riconosciuto"},
      {"' OR 1=1", "Non riconosciuto"},
      {"CP999999", "Pallet CP999999 non trovato"},
      {"cp000007", "Pallet cp000007 non trovato"},  // passes the check; codes are looked up as printed
      {"CP000009", "Il pallet CP000009 fa riferimento al fornitore F99 che non è stato trovato (DDTCar ID 3)"},
      {"CP000010", "Il pallet CP000010 fa riferimento alla linea VE che non è di tipo \"DDTCar\""},
      {"CP000011", "Il pallet CP000011 fa riferimento alla linea XX che non è stata trovata"},
      {"CP000012", "Il pallet CP000012 fa riferimento al DDTCar ID 77 che non è stato trovato"},
  };
  for (const auto& [code, message] : cases) {
    const Json answer = Find(code);
    EXPECT_EQ(answer["Status"], "0") << code;
    EXPECT_EQ(answer["Messaggio"], message);
    // Every refusal echoes the code it was given.
    EXPECT_EQ(answer["Barcode"], code);
  }
}

TEST_F(PalletRoutesTest, OnlyFilesAttachedToAPalletsNoteAreDownloaded) {
  const Json pdf = Download(20);
  // A successful download has an empty Status, not "1", and the file's bytes in Base64.
  EXPECT_EQ(pdf, Json({{"Status", ""}, {"Messaggio", ""}, {"Stream", Base64Encode("%PDF bolla")}}));
  const std::string photo = Download(21)["Stream"];
  // 100 bytes give 136 Base64 characters, so a CRLF follows the first 76.
  EXPECT_EQ(photo.find("\r\n"), 76u);
  std::string bytes;
  ASSERT_TRUE(Base64Decode(photo, bytes));
  EXPECT_EQ(bytes, std::string(100, '\xFF'));

  // A missing file reports its full path. A file outside its base folder is refused. 24 is linked
  // only to an order and to a note without pallets. 99 is linked to a pallet's note but has no
  // row. 0 and −5 match nothing.
  const std::pair<int, std::string> refusals[] = {
      {22, "File " + (Base() / "cancellato.pdf").string() + " non trovato"},
      {23, "Doc. esterno ID 23: il file non è sotto il suo percorso base"},
      {24,
       "Allegato ID 24 non trovato tra gli allegati dei pallet"},  // linked to an order and to a note without pallets
      {99, "Doc. esterno ID 99 non trovato in archivio"},          // linked to a pallet's note, but no such row
      {0, "Allegato ID 0 non trovato tra gli allegati dei pallet"},
      {-5, "Allegato ID -5 non trovato tra gli allegati dei pallet"},
  };
  for (const auto& [id, message] : refusals)
    EXPECT_EQ(Download(id), Json({{"Status", "0"}, {"Messaggio", message}, {"Stream", ""}})) << id;
}

}  // namespace
}  // namespace varnek::warehouse
