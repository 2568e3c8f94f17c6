// The "/BaseScan2Foto" routes through the real server: uploads under every routing rule, attachments, agenda
// contacts and album queue, search, listing, download, the scanner folder and the agenda settings.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/Base64.h"
#include "photos/Thumbnail.h"
#include "support/PhotoServer.h"

namespace varnek::photos {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::PhotoButton;
using test::PhotoServer;

// The company code that every request sends as "Ditta".
constexpr const char* kCompany = PhotoServer::kCompany;

// One PhotoServer serves the whole suite. SetUpTestSuite creates folders, users, buttons and
// archive rows once, so all tests share one database and one disk. Each test uses its own
// file-name prefix (r1-, e1, d1-, cc and so on) to find only its own rows and files.
class PhotoRoutesTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<PhotoServer>(test::Tier::kBinary);
    PhotoServer& s = *server_;
    // root_ is the server's folder. The foto, scan, docs and docs2 folders below it are the
    // targets used by the buttons and the tests.
    root_ = s.Server().Folder();
    fs::create_directories(root_ / "foto");
    fs::create_directories(root_ / "scan");
    fs::create_directories(root_ / "docs");
    fs::create_directories(root_ / "docs2");
    // Users 1 to 3 get an empty third value. User 4 gets "0", the situation code 0 that the search
    // test expects to behave as situation 1.
    s.AddUser(1, "operatore", "");
    s.AddUser(2, "agenda", "");
    s.AddUser(3, "scanner", "");
    s.AddUser(4, "zero", "0");
    const std::string foto = Foto();
    // Each button names a routing rule by number. The routing test shows 0 filing into the foto
    // root itself, and 1, 2 and 3 filing by client, patient and article. It also covers 4 (SIGLA),
    // 10 and 11 with the CLI and FOR prefixes, and 12 with a look-up set on the button.
    s.AddButton({.code = "ROOT", .rule = 0, .image_path = foto});
    // fill = 0 turns off the photo row: the file is stored, but QIMITEMPHOTO gets nothing.
    s.AddButton({.code = "NOFILL", .rule = 0, .image_path = foto, .fill = 0});
    s.AddButton({.code = "CLIENTE", .rule = 1, .image_path = foto});
    s.AddButton({.code = "PAZIENTE", .rule = 2, .image_path = foto});
    s.AddButton({.code = "ARTICOLO", .rule = 3, .image_path = foto});
    s.AddButton({.code = "SIGLA", .rule = 4, .image_path = foto});
    // Rule 5 files no photo, and the refusal test expects Status "0" with nothing written.
    s.AddButton({.code = "COMMESSA", .rule = 5, .image_path = foto});
    s.AddButton({.code = "CLI", .rule = 10, .image_path = foto});
    s.AddButton({.code = "FOR", .rule = 11, .image_path = foto});
    // The item code loses the prefix "CLI" in any case, as "cli42" shows. The remaining 42 selects
    // the CLIENTI row whose RAGSOC, "Cliente 42", names the folder.
    s.AddButton({.code = "UNIV",
                 .rule = 12,
                 .image_path = foto,
                 .lookup_table = "CLIENTI",
                 .lookup_field = "RAGSOC",
                 .result_field = "CODICE",
                 .result_prefix = "CLI"});
    // Identifiers that are no table: the look-up finds nothing, and nothing else runs.
    s.AddButton({.code = "UNIVBAD",
                 .rule = 12,
                 .image_path = foto,
                 .lookup_table = "CLIENTI WHERE 1=1 --",
                 .lookup_field = "RAGSOC",
                 .result_field = "CODICE"});
    // Both buttons point at a folder that does not exist. Rule 0 fails because the directory is
    // missing, and rule 11 because its date folder below it cannot be created.
    s.AddButton({.code = "NOROOT", .rule = 0, .image_path = (root_ / "missing").string()});
    s.AddButton({.code = "NOROOTDATE", .rule = 11, .image_path = (root_ / "missing").string()});
    // Rule 120 attaches the photo to a DDT document, and the result field is accepted even written
    // as "serdoc" in lower case. DOCCODICE's "ID" is refused, and DOC2's docs2 lies outside the
    // base path registered for DDT.
    s.AddButton({.code = "DOC", .rule = 120, .image_path = Docs(), .lookup_table = "DDT", .result_field = "serdoc"});
    s.AddButton({.code = "DOC2", .rule = 120, .image_path = (root_ / "docs2").string(), .lookup_table = "DDT"});
    s.AddButton({.code = "DOCCODICE", .rule = 120, .image_path = Docs(), .lookup_table = "DDT", .result_field = "ID"});
    // Besides the look-up, the album fields make an upload create or reuse one album per item,
    // copied from template row 1.
    s.AddButton({.code = "ALBUM",
                 .rule = 0,
                 .image_path = foto,
                 .lookup_table = "CLIENTI",
                 .lookup_field = "RAGSOC",
                 .result_field = "CODICE",
                 .album_transfer = 1,
                 .default_album = -1,
                 .album_template = 1,
                 .album_naming = 1});

    // 'Rossi/Nord S.p.A.' has a slash that the folder name must lose. 'O''Brien Srl', where the
    // doubled quote is SQL escaping, gives the search a key with a quote.
    s.ExecArchive("INSERT INTO CLIENTI (CODICE, RAGSOC) VALUES ('00123', 'Rossi/Nord S.p.A.')");
    s.ExecArchive("INSERT INTO CLIENTI (CODICE, RAGSOC) VALUES ('42', 'Cliente 42')");
    s.ExecArchive("INSERT INTO CLIENTI (CODICE, RAGSOC) VALUES ('O1', 'O''Brien Srl')");
    s.ExecArchive("INSERT INTO FORNITO (CODICE, RAGSOC) VALUES ('777', 'Fornitore Sette')");
    s.ExecArchive("INSERT INTO PAZIENTI (ANPACOD, NOMECOMPLETO) VALUES ('P01', 'Mario Rossi')");
    // SIG on the first note line maps to the output prefix Z9.
    s.ExecArchive("INSERT INTO SIGLEFOTO (SIGLAINPUT, SIGLAOUTPUT) VALUES ('SIG', 'Z9')");
    // Article A100 with extension X lets the code "A100X" be split into code and extension.
    s.ExecArchive("INSERT INTO ANAMAG (CODICE, ESTENSIONE) VALUES ('A100', 'X')");
    // Document DDT00001 of client 00123, with ID 10 and date 2024-03-05. The link row reads these
    // back as RIFCOLLEGAMENTO 10 and "05/03/2024".
    s.ExecArchive(
        "INSERT INTO DDT (ID, DATADOCUMENTO, NDOCUMENTO, CODICECLIENTE, SERDOC) "
        "VALUES (10, '2024-03-05', '123', '00123', 'DDT00001')");
    // Base path 1 is docs, registered for situation DDT. Attached documents are recorded relative
    // to it.
    s.ExecArchive("INSERT INTO PERCORSIBASE (ID, PERCORSO) VALUES (1, :P)", {{"P", Docs()}});
    s.ExecArchive("INSERT INTO PERCORSIBASESITUAZIONI (IDPERCORSO, NOMESITUAZIONE) VALUES (1, 'DDT')");
    // Album template row 1. Its site, account, password and type are copied to each new album.
    s.ExecArchive(
        "INSERT INTO QIMALBUMPEXA (ID, NOMESITOPEXA, NOMEALBUM, ACCOUNTUSER, ACCOUNTPASSWORD, TIPOALBUM) "
        "VALUES (1, 'sito', 'modello', 'account', 'S3GRETO', 'K')");
    // The generator stands at 100, so the first album made gets ID 101.
    s.ExecArchive("SET GENERATOR IDQIMALBUMPEXACOUNTER TO 100");
    // A photo titled "rifiuta" is refused when its transaction commits: the last step of an upload that can
    // fail, after its files are written.
    s.ExecArchive("CREATE EXCEPTION E_RIFIUTO 'Rifiutato al commit'");
    // The insert trigger only marks the transaction in a context variable. The commit trigger then
    // raises E_RIFIUTO, so the refusal comes after the row and the files already exist.
    s.ExecArchive(
        "CREATE TRIGGER QIMITEMPHOTO_RIFIUTO FOR QIMITEMPHOTO AFTER INSERT AS DECLARE VARIABLE X INTEGER; BEGIN "
        "IF (NEW.TITOLO = 'rifiuta') THEN X = RDB$SET_CONTEXT('USER_TRANSACTION', 'RIFIUTA', '1'); END");
    s.ExecArchive(
        "CREATE TRIGGER RIFIUTO_AL_COMMIT ON TRANSACTION COMMIT AS BEGIN "
        "IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'RIFIUTA') = '1') THEN EXCEPTION E_RIFIUTO; END");
    // The server starts only after all setup, so no request sees a half-built archive.
    s.Server().Start();
  }
  static void TearDownTestSuite() { server_.reset(); }

  static std::string Foto() { return (root_ / "foto").string(); }
  static std::string Docs() { return (root_ / "docs").string(); }

  // "Data" carries the name, extension and notes. The notes may hold tags such as <TITLE> and
  // <COVER>, which the server reads from them.
  static json UploadRequest(int user, const std::string& button, const std::string& name, const std::string& notes = "",
                            const std::string& extension = "jpg", bool reserved = false) {
    return {{"UtenteId", user},
            {"Ditta", kCompany},
            {"Pulsante", button},
            {"Riservato", reserved},
            {"Data", {{"Nome", name}, {"Estensione", extension}, {"Note", notes}}}};
  }
  // Refused uploads still come back with HTTP 200 and Status "0" inside the JSON. Only the HTTP
  // status is checked here, and each caller compares the JSON.
  static json Upload(const json& request, const std::string& file = Picture()) {
    test::HttpReply reply = server_->Upload(request, file);
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.Json();
  }
  // Built once. 400 x 300 fits the box as 160 x 120, the thumbnail size the routing test expects.
  static const std::string& Picture() {
    static const std::string picture = test::MakeJpeg(400, 300);
    return picture;
  }
  // The photo row stored under a file name: CODICEITEM, ESTENSIONECODICE, PERCORSOFOTO, NOMEFILE,
  // REGOLAINSTRADAMENTOFOTO, CLASSIFICAZIONE, TITOLO, ID.
  static std::vector<std::vector<std::string>> PhotoRows(const std::string& name) {
    return server_->Rows(
        "SELECT CODICEITEM, ESTENSIONECODICE, PERCORSOFOTO, NOMEFILE, REGOLAINSTRADAMENTOFOTO, CLASSIFICAZIONE, "
        "TITOLO, ID FROM QIMITEMPHOTO WHERE NOMEFILE=:N ORDER BY ID",
        {{"N", name}});
  }
  // Everything the server logged so far.
  static std::string Logs() {
    std::string text;
    for (const auto& entry : fs::directory_iterator(root_ / "logs")) text += test::ReadFile(entry.path());
    return text;
  }
  // The two shapes of a plain answer: Status "1" with an empty message, or Status "0" with the
  // message.
  static json Ok() { return {{"Status", "1"}, {"Messaggio", ""}}; }
  static json Error(const std::string& message) { return {{"Status", "0"}, {"Messaggio", message}}; }

  static inline std::unique_ptr<PhotoServer> server_;
  static inline fs::path root_;
};

// For each rule, the stored bytes equal the upload and a .tbn thumbnail sits in "miniature" beside
// the file. Exactly one row also records the item, extension, folder and rule.
TEST_F(PhotoRoutesTest, EachRoutingRuleFilesThePhotoWithItsThumbnailAndRow) {
  const std::string date = PhotoServer::DateFolder();
  struct Case {
    std::string button, name, notes;
    std::string folder;  // below foto
    std::string file, item, extension;
    int rule;
  };
  // PAZIENTE with the unknown P99 gets a folder of just the code. For SIGLA, " SIG " on the first
  // note line adds the prefix Z9, rewrites "20240305093015123" as "2024 03 05 093015123", and
  // files into the client folder without the date. Without notes there is no prefix and the date
  // folder is kept.
  const Case cases[] = {
      {"ROOT", "20240305-0007-A1.jpg", "", "", "20240305-0007-A1.jpg", "A1", "", 0},
      {"CLIENTE", "r1-1-00123.jpg", "", "RossiNord S.p.A./" + date, "r1-1-00123.jpg", "00123", "", 1},
      {"PAZIENTE", "r2-1-P01.jpg", "", "P01_Mario Rossi/" + date, "r2-1-P01.jpg", "P01", "", 2},
      {"PAZIENTE", "r2-1-P99.jpg", "", "P99/" + date, "r2-1-P99.jpg", "P99", "", 2},
      {"ARTICOLO", "r3-1-A100X.jpg", "", "", "r3-1-A100X.jpg", "A100", "X", 3},
      {"SIGLA", "20240305093015123-0007-00123.jpg", " SIG \nnote", "RossiNord S.p.A.",
       "Z9 2024 03 05 093015123-0007-00123.jpg", "00123", "", 4},
      {"SIGLA", "20240305093015124-0007-00123.jpg", "", "RossiNord S.p.A./" + date,
       "2024 03 05 093015124-0007-00123.jpg", "00123", "", 4},
      {"CLI", "r5-1-CLI42.jpg", "", "Cliente 42/" + date, "r5-1-CLI42.jpg", "CLI42", "", 10},
      {"FOR", "r6-1-FOR777.jpg", "", "Fornitore Sette/" + date, "r6-1-FOR777.jpg", "FOR777", "", 11},
      {"UNIV", "r7-1-cli42.jpg", "", "Cliente 42/" + date, "r7-1-cli42.jpg", "cli42", "", 12},
      {"UNIV", "r7-1-FOR42.jpg", "", date, "r7-1-FOR42.jpg", "FOR42", "", 12},  // prefix missing: no value
      {"UNIVBAD", "r8-1-42.jpg", "", date, "r8-1-42.jpg", "42", "", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button + " " + c.name);
    EXPECT_EQ(Upload(UploadRequest(1, c.button, c.name, c.notes)), Ok());
    // An empty folder in a case means the foto root itself.
    const fs::path folder = c.folder.empty() ? root_ / "foto" : root_ / "foto" / c.folder;
    EXPECT_EQ(test::ReadFile(folder / c.file), Picture());
    const fs::path thumbnail = folder / "miniature" / fs::path(c.file).replace_extension(".tbn");
    ASSERT_TRUE(fs::exists(thumbnail));
    // Every thumbnail is 160 x 120 because all cases upload the same 400 x 300 picture.
    EXPECT_EQ(test::JpegSize(test::ReadFile(thumbnail)), std::make_pair(160, 120));
    const auto rows = PhotoRows(c.file);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], c.item);
    EXPECT_EQ(rows[0][1], c.extension);
    EXPECT_EQ(fs::path(rows[0][2]), folder);
    EXPECT_EQ(rows[0][4], c.rule == 0 ? "" : std::to_string(c.rule));  // zero is written as NULL
  }
}

// The stored file takes the sent extension in lower case without its dot, or jpg when none is
// sent. The row, however, keeps the name as sent, so "e2" is stored as e2.png but found by "e2".
TEST_F(PhotoRoutesTest, ExtensionsTitlesAndClassificationsOfTheRecord) {
  struct Case {
    std::string name, extension, notes;
    bool reserved;
    std::string stored_file, classification, title;
  };
  const Case cases[] = {
      {"e1.jpeg", "JPG", "<COVER>", false, "e1.jpg", "COVER", ""},
      {"e2", ".Png", "riga\n<TITLE>Box 4 damaged", false, "e2.png", "", "Box 4 damaged"},
      {"e3.jpg", "", "<COVER>", true, "e3.jpg", "RISERVATO", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Upload(UploadRequest(1, "ROOT", c.name, c.notes, c.extension, c.reserved)), Ok());
    EXPECT_TRUE(fs::exists(root_ / "foto" / c.stored_file));
    const auto rows = PhotoRows(c.name);
    ASSERT_EQ(rows.size(), 1u);
    // <COVER> in the notes gives the COVER classification, but a reserved upload is RISERVATO even
    // with that tag.
    EXPECT_EQ(rows[0][5], c.classification);
    EXPECT_EQ(rows[0][6], c.title);
  }
}

// An upload with no button lands in root_/scan. NOFILL's fill = 0 keeps the file but writes no
// row.
TEST_F(PhotoRoutesTest, WithoutButtonOrRowFlagTheFileIsStoredWithoutRow) {
  EXPECT_EQ(Upload(UploadRequest(1, "", "nobutton-1-Z.jpg")), Ok());
  EXPECT_TRUE(fs::exists(root_ / "scan" / "nobutton-1-Z.jpg"));
  EXPECT_EQ(Upload(UploadRequest(1, "NOFILL", "nofill-1-Z.jpg")), Ok());
  EXPECT_TRUE(fs::exists(root_ / "foto" / "nofill-1-Z.jpg"));
  EXPECT_TRUE(PhotoRows("nobutton-1-Z.jpg").empty());
  EXPECT_TRUE(PhotoRows("nofill-1-Z.jpg").empty());
  // Bytes that are no JPEG are stored all the same, without thumbnail.
  EXPECT_EQ(Upload(UploadRequest(1, "ROOT", "notjpeg.jpg"), "hello"), Ok());
  // Stored byte for byte: a failed thumbnail does not fail the upload.
  EXPECT_EQ(test::ReadFile(root_ / "foto" / "notjpeg.jpg"), "hello");
  EXPECT_FALSE(fs::exists(root_ / "foto" / "miniature" / "notjpeg.tbn"));
  // So is a picture whose decoding would take more memory than the thumbnail is worth.
  const std::string crafted = test::ClaimingSize(test::MakeJpeg(64, 64, test::JpegScans::kProgressive), 10000, 10000);
  EXPECT_EQ(Upload(UploadRequest(1, "ROOT", "crafted.jpg"), crafted), Ok());
  EXPECT_EQ(test::ReadFile(root_ / "foto" / "crafted.jpg"), crafted);
  EXPECT_FALSE(fs::exists(root_ / "foto" / "miniature" / "crafted.tbn"));
}

// Names lose every separator, ".." and drive prefix, and the file lands in foto. A name with no
// plain part left, or an extension holding separators, is refused with "Nome file non valido".
TEST_F(PhotoRoutesTest, HostileNamesStayInTheRuleFolderOrAreRefused) {
  struct Case {
    std::string name, extension;
    std::string stored;  // empty: refused
  };
  const Case cases[] = {
      {"../../../evil-1-A.jpg", "jpg", "evil-1-A.jpg"},
      {"..\\..\\evil2-1-A.jpg", "jpg", "evil2-1-A.jpg"},
      {"/tmp/evil3-1-A.jpg", "jpg", "evil3-1-A.jpg"},
      {"C:\\Windows\\evil4-1-A.jpg", "jpg", "evil4-1-A.jpg"},
      {"..", "jpg", ""},
      {"", "jpg", ""},
      {"sub/", "jpg", ""},
      {"evil5", "/../../x", ""},
      {"evil6", "\\..\\x", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.extension);
    const json answer = Upload(UploadRequest(1, "ROOT", c.name, "", c.extension));
    if (c.stored.empty()) {
      EXPECT_EQ(answer["Status"], "0");
      EXPECT_EQ(answer["Messaggio"].get<std::string>().rfind("Nome file non valido", 0), 0u) << answer;
    } else {
      EXPECT_EQ(answer, Ok());
      EXPECT_TRUE(fs::exists(root_ / "foto" / c.stored));
    }
  }
  // Neither a file above root_ nor one in /tmp was created, so no name led outside the rule
  // folder.
  EXPECT_FALSE(fs::exists(root_.parent_path() / "evil-1-A.jpg"));
  EXPECT_FALSE(fs::exists("/tmp/evil3-1-A.jpg"));
}

// Refusals in the order of the checks a request passes: body format, file part, JSON, user,
// company, button, then folders.
TEST_F(PhotoRoutesTest, MalformedUploadsAndRefusedRequestsAnswerStatusZero) {
  const json request = UploadRequest(1, "ROOT", "bad-1-A.jpg");
  // A JSON body sent without a multipart form is "Bad request".
  test::HttpReply plain = server_->Server().Post("/BaseScan2Foto/UploadFile", request.dump());
  EXPECT_EQ(plain.Json(), Error("Bad request"));
  // A form with the JSON part but no file part.
  EXPECT_EQ(server_->PostForm("/BaseScan2Foto/UploadFile", {request.dump()}).Json(),
            Error("Bad request: parte file mancante"));
  // Broken JSON still yields an answer with Status "0", not an HTTP error.
  EXPECT_EQ(server_->PostForm("/BaseScan2Foto/UploadFile", {"{not json", "x"}).Json()["Status"], "0");

  json no_user = request;
  no_user["UtenteId"] = 0;
  EXPECT_EQ(Upload(no_user), Error("Bad request: \"Utente\" mancante o non valido"));
  json no_company = request;
  no_company["Ditta"] = "";
  EXPECT_EQ(Upload(no_company), Error("Bad request: \"Ditta\" mancante o non valorizzato"));
  // An unknown button is reported with its code and situation 1.
  EXPECT_EQ(Upload(UploadRequest(1, "NESSUNO", "bad-1-A.jpg")),
            Error("VARNEKCONTROL.CONTROLLOCODICE NESSUNO non trovato in archivio (codice situazione 1)"));
  EXPECT_EQ(Upload(UploadRequest(1, "NOROOT", "bad-1-A.jpg")),
            Error("Directory \"" + (root_ / "missing").string() + "\" non trovata"));
  EXPECT_EQ(Upload(UploadRequest(1, "NOROOTDATE", "bad-1-A.jpg")),
            Error("Creazione cartella fallita: " + (root_ / "missing" / PhotoServer::DateFolder()).string()));
  // The job-order rule files no photos: nothing is written.
  const json job = Upload(UploadRequest(1, "COMMESSA", "job-1-A.jpg"));
  EXPECT_EQ(job["Status"], "0");
  EXPECT_FALSE(fs::exists(root_ / "foto" / "job-1-A.jpg"));
  EXPECT_TRUE(PhotoRows("job-1-A.jpg").empty());
}

// The file goes to docs/<SERDOC>/<date>, and two rows record it: one in DOCESTERNI and one link in
// DOCESTERNICOLL.
TEST_F(PhotoRoutesTest, DocumentRuleAttachesThePhotoToItsDocumentOnce) {
  const std::string date = PhotoServer::DateFolder();
  EXPECT_EQ(Upload(UploadRequest(1, "DOC", "d1-1-DDT00001.jpg")), Ok());
  const fs::path file = root_ / "docs" / "DDT00001" / date / "d1-1-DDT00001.jpg";
  EXPECT_TRUE(fs::exists(file));
  const auto documents = server_->Rows(
      "SELECT ID, PERCORSOBASE, PERCORSOPARZIALE, NOMEFILE, OPERATOREINSERIMENTO, TIPO FROM DOCESTERNI "
      "WHERE NOMEFILE='d1-1-DDT00001.jpg'");
  ASSERT_EQ(documents.size(), 1u);
  // PERCORSOBASE is 1, the ID of the docs base path, and PERCORSOPARZIALE is the path below it.
  EXPECT_EQ(documents[0][1], "1");
  EXPECT_EQ(documents[0][2], "DDT00001/" + date);
  // OPERATOREINSERIMENTO is the uploading user, 1.
  EXPECT_EQ(documents[0][4], "1");
  EXPECT_EQ(documents[0][5], "1");
  const auto links = server_->Rows(
      "SELECT NRIGA, TIPOCOLLEGAMENTO, CODICECLIENTE, CODICEFORNITORE, RIFCOLLEGAMENTO, DESCRIZIONE "
      "FROM DOCESTERNICOLL WHERE IDDOCESTERNO=:ID",
      {{"ID", std::stoll(documents[0][0])}});
  ASSERT_EQ(links.size(), 1u);
  // The link gives type DDT, the document's client 00123 and its ID 10. Its description joins the
  // date, 2024-03-05 written as 05/03/2024, with the number 123.
  EXPECT_EQ(links[0],
            (std::vector<std::string>{"1", "DDT", "00123", "", "10", "Data doc.: 05/03/2024 Num. doc.: 123"}));

  // Another photo of the same name: refused before anything is written, so the stored photo and its
  // thumbnail stay as they were, and no row is added.
  const fs::path thumbnail = file.parent_path() / "miniature" / "d1-1-DDT00001.tbn";
  const std::string stored_thumbnail = test::ReadFile(thumbnail);
  // A 300 x 300 picture differs from the stored one, so any overwrite would show in the file and
  // thumbnail checks below.
  EXPECT_EQ(Upload(UploadRequest(1, "DOC", "d1-1-DDT00001.jpg"), test::MakeJpeg(300, 300)),
            Error("Impossibile allegare la foto al documento\r\nFile già presente tra gli allegati"));
  EXPECT_EQ(test::ReadFile(file), Picture());
  EXPECT_EQ(test::ReadFile(thumbnail), stored_thumbnail);
  EXPECT_EQ(PhotoRows("d1-1-DDT00001.jpg").size(), 1u);
  EXPECT_EQ(server_->Count("SELECT COUNT(*) FROM DOCESTERNICOLL"), "1");
}

// DDT99999 has no document. The photo and its thumbnail, already written, are removed, and no
// DOCESTERNI row remains.
TEST_F(PhotoRoutesTest, AFailedUploadRemovesTheFilesItCreated) {
  const std::string date = PhotoServer::DateFolder();
  EXPECT_EQ(Upload(UploadRequest(1, "DOC", "d2-1-DDT99999.jpg")),
            Error("Impossibile allegare la foto al documento\r\nDocumento DDT99999 (DDT) non trovato"));
  const fs::path folder = root_ / "docs" / "DDT99999" / date;
  EXPECT_FALSE(fs::exists(folder / "d2-1-DDT99999.jpg"));
  EXPECT_FALSE(fs::exists(folder / "miniature" / "d2-1-DDT99999.tbn"));
  EXPECT_EQ(server_->Count("SELECT COUNT(*) FROM DOCESTERNI WHERE NOMEFILE='d2-1-DDT99999.jpg'"), "0");
}

// Concurrent uploads of one name are checked. Each acknowledged upload adds a row and each refused
// one adds nothing. The file and its thumbnail must always come from the same acknowledged upload.
TEST_F(PhotoRoutesTest, TheFileOfANameIsTheLastAcknowledgedUploadsAndARefusedOneChangesNothing) {
  const fs::path folder = root_ / "foto";
  // Distinct pictures, so that every file and thumbnail tells which upload wrote it.
  std::vector<std::string> pictures, thumbnails;
  for (int i = 0; i < 16; ++i) {
    // Widths 200, 208, ... up to 320 at height 150 make every picture, and so every thumbnail,
    // different.
    pictures.push_back(test::MakeJpeg(200 + 8 * i, 150));
    thumbnails.push_back(MakeThumbnail(pictures.back()));
  }
  auto upload = [&](const std::string& name, int picture, bool refused) {
    // A refused upload carries the title "rifiuta", which the commit trigger turns down after its
    // files are written.
    return Upload(UploadRequest(1, "ROOT", name, refused ? "<TITLE>rifiuta" : ""), pictures[picture]);
  };
  auto expect_photo = [&](const std::string& name, int picture) {
    EXPECT_EQ(test::ReadFile(folder / name), pictures[picture]);
    EXPECT_EQ(test::ReadFile(folder / "miniature" / fs::path(name).replace_extension(".tbn")), thumbnails[picture]);
  };

  // A sequential check first: an acknowledged upload followed by a refused one leaves picture 0
  // and a single row.
  EXPECT_EQ(upload("cc0-1-A.jpg", 0, false), Ok());
  EXPECT_EQ(upload("cc0-1-A.jpg", 1, true)["Status"], "0");
  expect_photo("cc0-1-A.jpg", 0);
  EXPECT_EQ(PhotoRows("cc0-1-A.jpg").size(), 1u);

  struct Round {
    int acknowledged, refused, repeats;
  };
  // Round {8, 8, 3} runs 16 threads, 8 accepted and 8 refused, three times. Round {1, 3, 10} pits
  // one accepted upload against three refused, ten times. Each repeat uses a fresh name, such as
  // "cc8-0-A.jpg".
  for (const Round& round : {Round{8, 8, 3}, Round{1, 3, 10}}) {
    for (int repeat = 0; repeat < round.repeats; ++repeat) {
      const std::string name = fmt::format("cc{}-{}-A.jpg", round.refused, repeat);
      const int count = round.acknowledged + round.refused;
      std::vector<json> answers(count);
      std::vector<std::thread> senders;
      for (int i = 0; i < count; ++i)
        senders.emplace_back([&, i] { answers[i] = upload(name, i, i >= round.acknowledged); });
      for (std::thread& sender : senders) sender.join();
      std::vector<int> acknowledged;
      for (int i = 0; i < count; ++i) {
        EXPECT_EQ(answers[i]["Status"], i < round.acknowledged ? "1" : "0") << answers[i];
        if (answers[i]["Status"] == "1") acknowledged.push_back(i);
      }
      const std::string stored = test::ReadFile(folder / name);
      // Whichever picture is on disk must belong to an acknowledged upload, and expect_photo
      // checks that the thumbnail matches that same picture.
      const auto written = std::find(pictures.begin(), pictures.end(), stored);
      ASSERT_NE(written, pictures.end()) << name << " holds no upload's bytes";
      const int picture = static_cast<int>(written - pictures.begin());
      EXPECT_NE(std::find(acknowledged.begin(), acknowledged.end(), picture), acknowledged.end())
          << name << " holds a refused upload";
      expect_photo(name, picture);
      // One row per acknowledged upload: 8 in the first round, 1 in the second.
      EXPECT_EQ(PhotoRows(name).size(), acknowledged.size());
    }
  }
  // No temporary file is left behind.
  for (const fs::path& place : {folder, folder / "miniature"})
    for (const auto& entry : fs::directory_iterator(place))
      EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
}

// Each text breaks one column limit or the WIN1252 set. The answer names the column, and no file
// is written even where the file name itself would be accepted.
TEST_F(PhotoRoutesTest, TextsThePhotoRowCannotHoldAreRefusedByColumnBeforeAnythingIsWritten) {
  struct Case {
    std::string name, extension, notes;
    std::string stored;  // the file name it would have
    std::string message;
  };
  const std::string too_long = "Valore troppo lungo per QIMITEMPHOTO.";
  const std::string outside = "Valore con caratteri non ammessi per QIMITEMPHOTO.";
  // 252 'n' plus "-1-A" makes 256 characters, one over NOMEFILE's 255. "abcdefghijk" has 11
  // characters against 10. CODICEITEM gets 65 'C' against 64.
  const Case cases[] = {
      {"tf1-1-" + std::string(65, 'C') + ".jpg", "jpg", "", "tf1-1-" + std::string(65, 'C') + ".jpg",
       too_long + "CODICEITEM (al massimo 64 caratteri)"},
      {std::string(252, 'n') + "-1-A", "jpg", "", std::string(252, 'n') + "-1-A.jpg",
       too_long + "NOMEFILE (al massimo 255 caratteri)"},
      {"tf3-1-A", "abcdefghijk", "", "tf3-1-A.abcdefghijk", too_long + "ESTENSIONE_FILE (al massimo 10 caratteri)"},
      {"tf4-1-A.jpg", "jpg", "<TITLE>Cassa \U0001F600", "tf4-1-A.jpg", outside + "TITOLO (set di caratteri WIN1252)"},
      {"\u6D4B\u8BD5-1-A.jpg", "jpg", "", "\u6D4B\u8BD5-1-A.jpg", outside + "NOMEFILE (set di caratteri WIN1252)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(Upload(UploadRequest(1, "ROOT", c.name, c.notes, c.extension)), Error(c.message));
    // The error_code form of exists is used because a name of 260 bytes may be too long for the
    // file system, which would make the throwing form fail.
    std::error_code error;
    EXPECT_FALSE(fs::exists(root_ / "foto" / c.stored, error));
  }
  // Without a photo row the same name is stored.
  EXPECT_EQ(Upload(UploadRequest(1, "NOFILL", cases[0].name)), Ok());
  // The 65-character item code only breaks the row, so NOFILL stores the file.
  EXPECT_TRUE(fs::exists(root_ / "foto" / cases[0].stored));
}

TEST_F(PhotoRoutesTest, DocumentRuleRefusesFoldersOutsideTheBasePathAndOtherKeys) {
  const std::string date = PhotoServer::DateFolder();
  // docs2 begins with the text of docs but is not under it.
  EXPECT_EQ(Upload(UploadRequest(1, "DOC2", "d3-1-DDT00001.jpg")),
            Error("Impossibile allegare la foto al documento\r\nPercorso " + (root_ / "docs2").string() + "/DDT00001/" +
                  date + "/ non compabile con il percorso base " + Docs()));
  EXPECT_FALSE(fs::exists(root_ / "docs2" / "DDT00001" / date / "d3-1-DDT00001.jpg"));
  // For rule 120 the result field must be SERDOC, and "ID" is refused before any file is written.
  EXPECT_EQ(Upload(UploadRequest(1, "DOCCODICE", "d4-1-DDT00001.jpg")),
            Error("VARNEKCONTROL.CAMPORITORNO = \"ID\" ma non può essere diverso da \"SERDOC\""));
}

// A ".MOV" video is stored as .mov, with no thumbnail and no document rows, yet it still gets its
// photo row under the name as sent.
TEST_F(PhotoRoutesTest, VideosAreStoredAsTheyCameWithoutAttachment) {
  EXPECT_EQ(Upload(UploadRequest(1, "DOC", "v1-1-DDT00001", "", ".MOV"), "movie bytes"), Ok());
  const fs::path folder = root_ / "docs" / "DDT00001" / PhotoServer::DateFolder();
  EXPECT_EQ(test::ReadFile(folder / "v1-1-DDT00001.mov"), "movie bytes");
  EXPECT_FALSE(fs::exists(folder / "miniature" / "v1-1-DDT00001.tbn"));
  EXPECT_EQ(server_->Count("SELECT COUNT(*) FROM DOCESTERNI WHERE NOMEFILE STARTING WITH 'v1-'"), "0");
  EXPECT_EQ(PhotoRows("v1-1-DDT00001").size(), 1u);
}

// Saves agenda settings for user 2, then checks that user 2's upload adds one contact. The photo
// is linked to that contact through base path 2, which is registered for CONTATTI.
TEST_F(PhotoRoutesTest, AnEnabledAgendaRegistersAContactWithThePhotoAttached) {
  PhotoServer& s = *server_;
  s.ExecArchive("INSERT INTO OPERATOR (CODICE, DESCRIZIONE) VALUES (1, 'OPERATORELUNGO')");
  s.ExecArchive("INSERT INTO OPERATOR (CODICE, DESCRIZIONE) VALUES (2, 'DEST')");
  s.ExecArchive("INSERT INTO OPAGEOP (OPERATORE, OPVISIBILE) VALUES (1, 2)");
  s.ExecArchive("INSERT INTO LINCON (CODICE, DESCRIZIONE, COLORE) VALUES (3, 'LINEA1', 255)");
  s.ExecArchive("INSERT INTO LINEEAGEOP (OPERATORE, LINEAVISIBILE) VALUES (1, 3)");
  s.ExecArchive("INSERT INTO PERCORSIBASE (ID, PERCORSO) VALUES (2, :P)", {{"P", Foto()}});
  s.ExecArchive("INSERT INTO PERCORSIBASESITUAZIONI (IDPERCORSO, NOMESITUAZIONE) VALUES (2, 'CONTATTI')");
  const json settings = {{"UtenteCodice", 2},
                         {"UtenteNome", ""},
                         {"AbilitaRegistrazione", 1},
                         {"OperatoreAgendaColl", "OPERATORELUNGO"},
                         {"OperatoreAgendaDest", "DEST"},
                         {"LineaAgenda", "LINEA1"},
                         {"TitoloDefault", "Foto"},
                         {"OperatoreAgendaVis", "VIS"}};
  EXPECT_EQ(s.PostJson("/BaseScan2Foto/Agenda/SaveConf", {{"UtenteId", 2}, {"Ditta", kCompany}, {"Data", settings}}),
            Ok());

  EXPECT_EQ(Upload(UploadRequest(2, "CLIENTE", "ag1-1-00123.jpg", "Prima riga\nseconda")), Ok());
  const auto contacts = s.Rows(
      "SELECT CODICE, LINEA, OPERATORE, DESTINATARIO, CLIFOR, CODICECLIFOR, RAGSOC, TITOLO, NOTE, OP1, OP2, "
      "CODICEDESTPERRAGG, COLORE FROM CONTATT");
  ASSERT_EQ(contacts.size(), 1u);
  // Column 0, the contact code, is left out here and checked in the link below. OPERATORE holds
  // OPERATORELUNGO cut to 10 characters, TITOLO the first note line, and NOTE the notes with LF
  // turned into CR LF. RAGSOC keeps the registry name with its slash, and COLORE is 255, taken
  // from the line.
  EXPECT_EQ(std::vector<std::string>(contacts[0].begin() + 1, contacts[0].end()),
            (std::vector<std::string>{"3", "OPERATOREL", "DEST", "C", "00123", "Rossi/Nord S.p.A.", "Prima riga",
                                      "Prima riga\r\nseconda", "2", "2", "2", "255"}));
  const auto links = s.Rows(
      "SELECT D.PERCORSOBASE, D.PERCORSOPARZIALE, D.NOMEFILE, L.NRIGA, L.TIPOCOLLEGAMENTO, L.CODICECLIENTE, "
      "L.RIFCOLLEGAMENTO FROM DOCESTERNICOLL L JOIN DOCESTERNI D ON D.ID=L.IDDOCESTERNO "
      "WHERE L.TIPOCOLLEGAMENTO='CONTATTI'");
  ASSERT_EQ(links.size(), 1u);
  // The link's RIFCOLLEGAMENTO is the contact's code, and the partial path is relative to the foto
  // base path 2.
  EXPECT_EQ(links[0], (std::vector<std::string>{"2", "RossiNord S.p.A./" + PhotoServer::DateFolder(), "ag1-1-00123.jpg",
                                                "1", "CONTATTI", "00123", contacts[0][0]}));

  // A supplier the registry lacks: nothing stays, neither rows nor files.
  EXPECT_EQ(Upload(UploadRequest(2, "FOR", "ag2-1-FOR999.jpg")),
            Error("Impossibile registrare in agenda\r\nFornitore codice 999 non trovato in anagrafica"));
  // The file that was written for the refused upload is gone.
  EXPECT_FALSE(fs::exists(root_ / "foto" / PhotoServer::DateFolder() / "ag2-1-FOR999.jpg"));
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM CONTATT"), "1");
}

// Three ALBUM uploads for item 42, each tagged <COVER>; the third is reserved.
TEST_F(PhotoRoutesTest, AlbumsAreMadePerItemAndTheCoverMovesToTheLatestCoverPhoto) {
  PhotoServer& s = *server_;
  EXPECT_EQ(Upload(UploadRequest(1, "ALBUM", "al1-1-42.jpg", "<COVER>")), Ok());
  EXPECT_EQ(Upload(UploadRequest(1, "ALBUM", "al2-1-42.jpg", "<COVER>")), Ok());
  EXPECT_EQ(Upload(UploadRequest(1, "ALBUM", "al3-1-42.jpg", "<COVER>", "jpg", true)), Ok());
  const auto albums = s.Rows(
      "SELECT ID, NOMESITOPEXA, ACCOUNTUSER, ACCOUNTPASSWORD, TIPOALBUM, FOTOCOPERTINA, "
      "CASE WHEN DATACREAZIONEPEXA IS NULL THEN 0 ELSE 1 END FROM QIMALBUMPEXA WHERE NOMEALBUM='Cliente 42'");
  ASSERT_EQ(albums.size(), 1u);
  const std::string first = PhotoRows("al1-1-42.jpg").at(0).at(7);
  const std::string second = PhotoRows("al2-1-42.jpg").at(0).at(7);
  // There is one album, with ID 101 from the generator, named after the client's RAGSOC and copied
  // from template 1. Its cover is the second photo, and its created date is set.
  EXPECT_EQ(albums[0], (std::vector<std::string>{"101", "sito", "account", "S3GRETO", "K", second, "1"}));
  // The first photo loses COVER when the second takes the cover, and the reserved third is
  // RISERVATO.
  EXPECT_EQ(PhotoRows("al1-1-42.jpg").at(0).at(5), "");
  EXPECT_EQ(PhotoRows("al2-1-42.jpg").at(0).at(5), "COVER");
  EXPECT_EQ(PhotoRows("al3-1-42.jpg").at(0).at(5), "RISERVATO");
  // Only the two unreserved photos are queued for transfer to album 101.
  EXPECT_EQ(s.Rows("SELECT IDITEMPHOTO, TIPOINVIO, IDALBUM FROM QIMTRANSFLOG ORDER BY ID"),
            (std::vector<std::vector<std::string>>{{first, "ALBUM", "101"}, {second, "ALBUM", "101"}}));
  // The copied password appears neither in the server's output nor in its logs.
  EXPECT_EQ(s.Server().Output().find("S3GRETO"), std::string::npos);
  EXPECT_EQ(Logs().find("S3GRETO"), std::string::npos);
}

// Each search names a table, a search field and a result field, and results add the prefix "P" to
// the returned value. Status is "1" with rows, "2" for no match, and "0" for a refused request.
TEST_F(PhotoRoutesTest, SearchIsLimitedToTheLookupsOfTheCallersButtons) {
  struct Case {
    std::string key;
    bool show_all;
    std::string table, search, result;
    json expected;
    int user = 1;
  };
  auto found = [](std::vector<std::pair<std::string, std::string>> rows) {
    json list = json::array();
    for (auto& [value, returned] : rows) list.push_back({{"ValoreRicerca", value}, {"ValoreRitorno", returned}});
    return json{{"Status", "1"}, {"Messaggio", ""}, {"DatiRitorno", list}};
  };
  auto refused = [](const std::string& message) {
    return json{{"Status", "0"}, {"Messaggio", message}, {"DatiRitorno", json::array()}};
  };
  const json nothing_found = {{"Status", "2"}, {"Messaggio", "Nessun risultato"}, {"DatiRitorno", json::array()}};
  // "o'b" matches O'Brien Srl ignoring case, with a quote in the key, and O1 comes back as PO1.
  // With MostraTutto an empty key lists every client. Refused cases are a table or field that is
  // not allowed, names holding SQL text, and "clienti" in lower case: table and field names must
  // match exactly.
  const Case cases[] = {
      {"o'b", false, "CLIENTI", "RAGSOC", "CODICE", found({{"O'Brien Srl", "PO1"}})},
      // A user whose situation code is 0 has the buttons of situation 1.
      {"o'b", false, "CLIENTI", "RAGSOC", "CODICE", found({{"O'Brien Srl", "PO1"}}), 4},
      // Keys the column cannot hold are in no row.
      {std::string(65, 'o'), false, "CLIENTI", "RAGSOC", "CODICE", nothing_found},
      {"\U0001F600", false, "CLIENTI", "RAGSOC", "CODICE", nothing_found},
      {"", true, "CLIENTI", "CODICE", "CODICE", found({{"00123", "P00123"}, {"42", "P42"}, {"O1", "PO1"}})},
      {"zzz",
       false,
       "CLIENTI",
       "RAGSOC",
       "CODICE",
       {{"Status", "2"}, {"Messaggio", "Nessun risultato"}, {"DatiRitorno", json::array()}}},
      {"", false, "CLIENTI", "RAGSOC", "CODICE", refused("\"ValoreChiave\" mancante o non valido")},
      {"a", false, "QIMALBUMPEXA", "NOMEALBUM", "ACCOUNTPASSWORD",
       refused("Tabella ricerca QIMALBUMPEXA non consentita")},
      {"a", false, "CLIENTI", "RAGSOC", "NCONTOCORRENTE",
       refused("Campo NCONTOCORRENTE non consentito nella tabella CLIENTI")},
      {"a", false, "CLIENTI WHERE 1=1 --", "RAGSOC", "CODICE",
       refused("Tabella ricerca CLIENTI WHERE 1=1 -- non trovata")},
      {"a", false, "CLIENTI", "RAGSOC\" FROM QIMALBUMPEXA --", "CODICE",
       refused("Campo RAGSOC\" FROM QIMALBUMPEXA -- non trovato nella tabella CLIENTI")},
      {"a", false, "clienti", "RAGSOC", "CODICE", refused("Tabella ricerca clienti non trovata")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table + "." + c.search + "/" + c.result);
    const json body = {{"UtenteId", c.user},
                       {"Ditta", kCompany},
                       {"ValoreChiave", c.key},
                       {"MostraTutto", c.show_all},
                       {"DatiRicerca",
                        {{"TabellaRicerca", c.table},
                         {"CampoRicerca", c.search},
                         {"CampoRitorno", c.result},
                         {"PrefissoRitorno", "P"}}}};
    // The whole JSON answer must match, DatiRitorno included.
    EXPECT_EQ(server_->PostJson("/BaseScan2Foto/Ricerca", body), c.expected);
  }
}

// ARTICOLO stores A100X as item A100 with extension X, and ROOT stores it as item A100X. A listing
// for A100X must return each photo once.
TEST_F(PhotoRoutesTest, ListingAndDownloadOfAnItemsPhotos) {
  EXPECT_EQ(Upload(UploadRequest(1, "ARTICOLO", "dl1-1-A100X.jpg", "n1")), Ok());
  EXPECT_EQ(Upload(UploadRequest(1, "ROOT", "dl2-1-A100X.jpg", "n2", "JPG")), Ok());
  const json listing =
      server_->PostJson("/BaseScan2Foto/ElencoFile", {{"UtenteId", 1}, {"Ditta", kCompany}, {"CodiceItem", "A100X"}});
  ASSERT_EQ(listing["Status"], "1") << listing;
  std::vector<std::string> names;
  for (const json& item : listing["Items"]) names.push_back(item["Nome"].get<std::string>());
  EXPECT_EQ(std::count(names.begin(), names.end(), "dl1-1-A100X.jpg"), 1);  // stored as A100 + X
  EXPECT_EQ(std::count(names.begin(), names.end(), "dl2-1-A100X.jpg"), 1);
  // An empty item code is refused, with an empty Items array.
  EXPECT_EQ(server_->PostJson("/BaseScan2Foto/ElencoFile", {{"UtenteId", 1}, {"Ditta", kCompany}, {"CodiceItem", ""}}),
            (json{{"Status", "0"}, {"Messaggio", "\"CodiceItem\" mancante o non valido"}, {"Items", json::array()}}));

  const std::string id = PhotoRows("dl2-1-A100X.jpg").at(0).at(7);
  auto download = [&](const json& request) {
    return server_->PostForm("/BaseScan2Foto/DownloadFile", {request.dump()});
  };
  // Download takes the Id in the JSON part of a form. The body is the raw file, sent with
  // octet-stream and an attachment file name.
  test::HttpReply file = download({{"UtenteId", 1}, {"Ditta", kCompany}, {"Id", std::stoi(id)}});
  EXPECT_EQ(file.status, 200);
  EXPECT_EQ(file.body, Picture());
  EXPECT_EQ(file.Header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(file.Header("Content-Disposition"), "attachment; filename=\"dl2-1-A100X.jpg\"");

  // The file is removed so that the first failure case finds the row but not the file.
  fs::remove(root_ / "foto" / "dl2-1-A100X.jpg");
  const int photo_id = std::stoi(id);
  const std::pair<json, std::string> failures[] = {
      {json{{"UtenteId", 1}, {"Ditta", kCompany}, {"Id", photo_id}}, "File " + Foto() + "/dl2-1-A100X.jpg non trovato"},
      {json{{"UtenteId", 1}, {"Ditta", kCompany}, {"Id", 0}}, "\"Id\" mancante o non valido"},
      {json{{"UtenteId", 1}, {"Ditta", kCompany}, {"Id", 99999}}, "QimItemPhoto.Id 99999 non trovato"},
  };
  for (const auto& [request, message] : failures) {
    test::HttpReply reply = download(request);
    // Download failures answer HTTP 404 with a JSON "message", unlike the other routes' Status
    // "0".
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.Json()["message"], message);
  }
  // A plain body, not a form, is a 404 "Bad request".
  test::HttpReply plain = server_->Server().Post("/BaseScan2Foto/DownloadFile", "{\"Id\":1}");
  EXPECT_EQ(plain.status, 404);
  EXPECT_EQ(plain.Json()["message"], "Bad request");
}

// Photo rows are written by the management system too: a row is served only from inside its own folder, which
// may be any absolute one.
TEST_F(PhotoRoutesTest, DownloadServesAStoredRowOnlyFromInsideItsFolder) {
  const fs::path folder = root_ / "foto" / "righe";
  fs::create_directories(folder);
  fs::create_directories(root_ / "gestionale");
  test::WriteFile(folder / "ok.jpg", "OK");
  test::WriteFile(root_ / "segreto.jpg", "segreto");
  test::WriteFile(root_ / "gestionale" / "g.jpg", "G");
  fs::create_symlink(root_ / "segreto.jpg", folder / "link.jpg");
  fs::create_symlink(folder / "ok.jpg", folder / "dentro.jpg");
  const std::string inside = folder.string();
  struct Case {
    int id;
    std::string folder;
    std::string name;
    std::string served;  // empty: refused
  };
  // Rows 951 to 957 are written directly, and the served file is the row's name plus ".jpg", so
  // "ok" serves ok.jpg. Links are followed but must stay inside the folder: dentro reaches ok.jpg
  // and is served, while link reaches segreto.jpg and is not. ".." in the name or in the folder is
  // refused once it leaves the folder.
  const Case cases[] = {
      {951, inside, "ok", "OK"},
      {952, (root_ / "gestionale").string(), "g", "G"},  // an absolute folder of the management system
      {953, inside, "dentro", "OK"},                     // a link to a file of the same folder
      {954, inside, "../../segreto", ""},
      {955, inside, "..\\..\\segreto", ""},
      {956, inside + "/../..", "segreto", ""},
      {957, inside, "link", ""},  // a link to a file outside
  };
  for (const Case& c : cases) {
    server_->ExecArchive(
        "INSERT INTO QIMITEMPHOTO (ID, CODICEITEM, NOMEFILE, PERCORSOFOTO) VALUES (:ID, 'RIGHE', :NOME, :PERCORSO)",
        {{"ID", c.id}, {"NOME", c.name}, {"PERCORSO", c.folder}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const test::HttpReply reply = server_->PostForm("/BaseScan2Foto/DownloadFile",
                                                    {json{{"UtenteId", 1}, {"Ditta", kCompany}, {"Id", c.id}}.dump()});
    if (!c.served.empty()) {
      EXPECT_EQ(reply.status, 200);
      EXPECT_EQ(reply.body, c.served);
    } else {
      EXPECT_EQ(reply.status, 404);
      EXPECT_EQ(reply.Json()["message"],
                "QimItemPhoto.Id " + std::to_string(c.id) + ": il file non è nella sua cartella");
    }
  }
}

// The scanner routes work on one folder per user below the scanner base path. They list, read (as
// Base64) and delete plain file names only, never outside that folder.
TEST_F(PhotoRoutesTest, TheScannerFolderServesPlainNamesInsideTheUsersFolderOnly) {
  PhotoServer& s = *server_;
  const fs::path base = root_ / "scanbase";
  fs::create_directories(base / "utente3" / "sub");
  test::WriteFile(base / "utente3" / "a.pdf", "PDF-A");
  test::WriteFile(base / "utente3" / "b.txt", "B");
  test::WriteFile(base / "segreto.txt", "segreto");
  // There are two scanner base paths, 10 (scanbase) and 11 (foto). User 3 has utente3 below path
  // 10, and user 1 has a folder only below path 11.
  s.ExecArchive("INSERT INTO PERCORSIBASE (ID, PERCORSO, SCANNER) VALUES (10, :P, 1)", {{"P", base.string()}});
  s.ExecArchive("INSERT INTO PERCORSIBASE (ID, PERCORSO, SCANNER) VALUES (11, :P, 1)", {{"P", Foto()}});
  s.ExecArchive("INSERT INTO PERCORSIUTENTI (IDUTENTE, IDPERCORSO, PERCORSO) VALUES (3, 10, 'utente3')");
  s.ExecArchive("INSERT INTO PERCORSIUTENTI (IDUTENTE, IDPERCORSO, PERCORSO) VALUES (1, 11, 'x')");
  auto post = [&](const std::string& route, int user, const std::string& name) {
    return s.PostJson(
        "/BaseScan2Foto/ScannerEsterno/" + route,
        {{"UtenteId", user}, {"Ditta", kCompany}, {"CodiceSituazione", 1}, {"ControlloCodice", "X"}, {"Nome", name}});
  };

  json list = post("GetFileList", 3, "");
  ASSERT_EQ(list["Status"], "1") << list;
  std::vector<std::string> files = list["Files"];
  std::sort(files.begin(), files.end());
  // The folder "sub" is not listed: only files are.
  EXPECT_EQ(files, (std::vector<std::string>{"a.pdf", "b.txt"}));
  std::string content;
  ASSERT_TRUE(Base64Decode(post("GetFile", 3, "a.pdf")["Stream"].get<std::string>(), content));
  EXPECT_EQ(content, "PDF-A");
  // A successful GetFile answers Status "" rather than "1", with the bytes in Stream.
  EXPECT_EQ(post("GetFile", 3, "a.pdf")["Status"], "");

  // Names that hold "..", separators or a full path, ".." alone and "" are all refused, by both
  // GetFile and DeleteFile, and segreto.txt survives.
  const std::string hostile[] = {"../segreto.txt", "..\\segreto.txt", base.string() + "/segreto.txt", "..", ""};
  for (const std::string& name : hostile) {
    SCOPED_TRACE(name);
    for (const char* route : {"GetFile", "DeleteFile"}) {
      const json answer = post(route, 3, name);
      EXPECT_EQ(answer["Status"], "0");
      EXPECT_EQ(answer["Messaggio"].get<std::string>().rfind("Nome file non valido", 0), 0u) << answer;
    }
  }
  EXPECT_TRUE(fs::exists(base / "segreto.txt"));
  const std::string missing_sub = "File " + (base / "utente3" / "sub").string() + " non trovato";
  // A plain name that is a folder passes the name check but is "not found" as a file.
  EXPECT_EQ(post("GetFile", 3, "sub")["Messaggio"], missing_sub);

  // Links: one to a file of the folder is that file; one leading out of the folder is none of its files.
  fs::create_symlink(base / "utente3" / "a.pdf", base / "utente3" / "dentro.pdf");
  fs::create_symlink(base / "segreto.txt", base / "utente3" / "fuori.txt");
  files = post("GetFileList", 3, "")["Files"];
  std::sort(files.begin(), files.end());
  // The link inside the folder is listed, and fuori.txt, which leads out, is not.
  EXPECT_EQ(files, (std::vector<std::string>{"a.pdf", "b.txt", "dentro.pdf"}));
  ASSERT_TRUE(Base64Decode(post("GetFile", 3, "dentro.pdf")["Stream"].get<std::string>(), content));
  EXPECT_EQ(content, "PDF-A");
  const std::string outside = (base / "utente3" / "fuori.txt").string();
  // The outside link is "not found" for GetFile, with an empty Stream, and for DeleteFile, and its
  // target survives.
  EXPECT_EQ(post("GetFile", 3, "fuori.txt"),
            (json{{"Status", "0"}, {"Messaggio", "File " + outside + " non trovato"}, {"Stream", ""}}));
  EXPECT_EQ(post("DeleteFile", 3, "fuori.txt"), Error("File " + outside + " non trovato"));
  EXPECT_TRUE(fs::exists(base / "segreto.txt"));
  fs::remove(base / "utente3" / "fuori.txt");
  fs::remove(base / "utente3" / "dentro.pdf");
  // A file is answered in Base64 inside the JSON: one above the cap of files held in memory is refused unread.
  const fs::path large = base / "utente3" / "grande.pdf";
  { std::ofstream(large.string()); }
  // 64 MiB plus 1 byte exceeds the cap, and the message shows both sizes as 64 MB.
  fs::resize_file(large, (64u << 20) + 1);  // sparse: nothing is written
  EXPECT_EQ(post("GetFile", 3, "grande.pdf")["Messaggio"],
            "File " + large.string() + " troppo grande (64 MB, al massimo 64 MB)");
  fs::remove(large);

  EXPECT_EQ(post("DeleteFile", 3, "b.txt"), Ok());
  EXPECT_FALSE(fs::exists(base / "utente3" / "b.txt"));
  // Deleting the same file twice: the second attempt is "not found".
  EXPECT_EQ(post("DeleteFile", 3, "b.txt"), Error("File " + (base / "utente3" / "b.txt").string() + " non trovato"));
  // Only the scanner base path with the lower ID counts.
  EXPECT_EQ(post("GetFileList", 1, "")["Messaggio"],
            "Non è stato trovato un percorso utente (codice 1) relativo al percorso base Id 10 di tipo \"scanner\"");
}

// LoadConf gives empty settings for a user with no row. SaveConf checks each field against
// operators, lines and column limits before writing. GetOperatori and GetLinee list what a named
// operator may see.
TEST_F(PhotoRoutesTest, AgendaSettingsAreCheckedSavedAndListed) {
  PhotoServer& s = *server_;
  s.ExecArchive("INSERT INTO OPERATOR (CODICE, DESCRIZIONE) VALUES (21, 'ANNA')");
  s.ExecArchive("INSERT INTO OPERATOR (CODICE, DESCRIZIONE) VALUES (22, 'BRUNO')");
  s.ExecArchive("INSERT INTO OPERATOR (CODICE, DESCRIZIONE) VALUES (23, '')");
  s.ExecArchive("INSERT INTO OPAGEOP (OPERATORE, OPVISIBILE) VALUES (21, 22)");
  s.ExecArchive("INSERT INTO LINCON (CODICE, DESCRIZIONE, COLORE) VALUES (24, 'LINEA2', 7)");
  s.ExecArchive("INSERT INTO LINCON (CODICE, DESCRIZIONE, COLORE) VALUES (25, 'LINEA3', 8)");
  s.ExecArchive("INSERT INTO LINEEAGEOP (OPERATORE, LINEAVISIBILE) VALUES (21, 24)");
  const json request = {{"UtenteId", 1}, {"Ditta", kCompany}};
  const json empty_settings = {{"UtenteCodice", 0},         {"UtenteNome", ""},          {"AbilitaRegistrazione", 0},
                               {"OperatoreAgendaColl", ""}, {"OperatoreAgendaDest", ""}, {"LineaAgenda", ""},
                               {"TitoloDefault", ""},       {"OperatoreAgendaVis", ""}};
  EXPECT_EQ(s.PostJson("/BaseScan2Foto/Agenda/LoadConf", request),
            (json{{"Status", "1"}, {"Messaggio", ""}, {"Data", empty_settings}}));

  json settings = empty_settings;
  settings["UtenteCodice"] = 7;  // another user's row
  settings["OperatoreAgendaColl"] = "ANNA";
  settings["OperatoreAgendaDest"] = "BRUNO";
  settings["LineaAgenda"] = "LINEA2";
  struct Case {
    std::string key, value, message;
  };
  const Case refusals[] = {
      {"UtenteCodice", "", "Utente non specificato"},
      {"OperatoreAgendaColl", "NESSUNO", "Operatore agenda collegato NESSUNO non trovato in archivio"},
      {"OperatoreAgendaDest", "", "Operatore agenda destinatario non impostato"},
      {"OperatoreAgendaDest", "ANNA", "Il destinatario ANNA non è disponibile per l'operatore ANNA"},
      {"LineaAgenda", "LINEA3", "La linea LINEA3 non è disponibile per l'operatore ANNA"},
      {"LineaAgenda", "NESSUNA", "Linea agenda NESSUNA non trovata in archivio"},
      {"TitoloDefault", std::string(51, 'T'),
       "Valore troppo lungo per VARNEK_INI_AGENDA.TITOLO_DEFAULT (al massimo 50 caratteri)"},
      {"OperatoreAgendaVis", "VIS \U0001F600",
       "Valore con caratteri non ammessi per VARNEK_INI_AGENDA.OPERATORE_AGENDA_VIS (set di caratteri WIN1252)"},
  };
  for (const Case& c : refusals) {
    json wrong = settings;
    // Each refusal changes one field of an otherwise valid set. UtenteCodice is set to the number
    // 0, not to the empty string in the table.
    if (c.key == "UtenteCodice")
      wrong[c.key] = 0;
    else
      wrong[c.key] = c.value;
    json body = request;
    body["Data"] = wrong;
    EXPECT_EQ(s.PostJson("/BaseScan2Foto/Agenda/SaveConf", body), Error(c.message)) << c.message;
  }
  // No refused save wrote a row for user 7.
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM VARNEK_INI_AGENDA WHERE UTENTE_CODICE=7"), "0");
  json body = request;
  body["Data"] = settings;
  EXPECT_EQ(s.PostJson("/BaseScan2Foto/Agenda/SaveConf", body), Ok());
  // UTENTE_NOME holds "operatore", the name of user 1, who made the call, rather than the empty
  // name that was sent.
  EXPECT_EQ(s.Rows("SELECT UTENTE_NOME, ABILITA_REGISTRAZIONE, LINEA_AGENDA FROM VARNEK_INI_AGENDA "
                   "WHERE UTENTE_CODICE=7"),
            (std::vector<std::vector<std::string>>{{"operatore", "0", "LINEA2"}}));
  // The log line names both the user whose row was saved and the user who saved it.
  EXPECT_NE(Logs().find("Agenda settings of user 7 saved by user 1"), std::string::npos);

  auto operators = [&](const std::string& name) {
    json list_request = request;
    list_request["Operatore"] = name;
    return s.PostJson("/BaseScan2Foto/Agenda/GetOperatori", list_request);
  };
  const json all = operators("");
  ASSERT_EQ(all["Status"], "1");
  EXPECT_EQ(all["Operatori"][0], (json{{"Codice", 21}, {"Descrizione", "ANNA"}}));
  // Operator 23 has an empty description, and no listed operator may have one.
  for (const json& item : all["Operatori"]) EXPECT_NE(item["Descrizione"], "");
  // With an operator named, only those it may see through OPAGEOP are listed: BRUNO for ANNA.
  EXPECT_EQ(operators("ANNA"), (json{{"Status", "1"},
                                     {"Messaggio", ""},
                                     {"Operatori", json::array({{{"Codice", 22}, {"Descrizione", "BRUNO"}}})}}));
  // An unknown operator is refused with an empty list.
  EXPECT_EQ(operators("NESSUNO"), (json{{"Status", "0"},
                                        {"Messaggio", "Operatore coll. NESSUNO non trovato in archivio"},
                                        {"Operatori", json::array()}}));
  json lines_request = request;
  lines_request["Operatore"] = "ANNA";
  // Lines come from LINEEAGEOP: for ANNA only LINEA2, with colour 7, and not LINEA3.
  EXPECT_EQ(s.PostJson("/BaseScan2Foto/Agenda/GetLinee", lines_request),
            (json{{"Status", "1"},
                  {"Messaggio", ""},
                  {"Linee", json::array({{{"Codice", 24}, {"Descrizione", "LINEA2"}, {"Colore", 7}}})}}));
}

}  // namespace
}  // namespace varnek::photos
