// The "/QimAge" routes in process: the configuration, the contact lists with their attached files,
// the download of an attachment, the customer look-up and the insert of a contact with its attached photo.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "agenda/AgendaApp.h"
#include "common/Base64.h"
#include "common/Exceptions.h"
#include "support/PhotoServer.h"

namespace varnek::agenda {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::PhotoButton;
using test::PhotoServer;

constexpr const char* kCompany = PhotoServer::kCompany;
constexpr const char* kLongOperator = "OPERATORELUNGO";  // CONTATT keeps its first 10 characters

// All tests share one server and archive built once for the suite, so rows and files left by one
// test remain for the next. That is why the failure tests compare counts taken before and after
// each call.
class AgendaAppRoutesTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<PhotoServer>();
    PhotoServer& s = *server_;
    root_ = s.Server().Folder();
    fs::create_directories(root_ / "foto");
    fs::create_directories(root_ / "altro");
    // User 2 gets no agenda settings row, which the configuration and insert refusals rely on.
    s.AddUser(1, "agenda", "");
    s.AddUser(2, "senzaconf", "");
    // ROOT and COMMESSA store attachments in the photo folder, known to the archive as base path
    // 2. ALTRO's folder is no base path, and COMMESSA differs from ROOT only by its rule 5.
    s.AddButton({.code = "ROOT", .rule = 0, .image_path = Foto()});
    s.AddButton({.code = "ALTRO", .rule = 0, .image_path = (root_ / "altro").string()});
    s.AddButton({.code = "COMMESSA", .rule = 5, .image_path = Foto()});
    s.ExecArchive("INSERT INTO CLIENTI (CODICE, RAGSOC) VALUES ('00123', 'Rossi Srl')");
    s.ExecArchive("INSERT INTO OPERATOR (CODICE, DESCRIZIONE) VALUES (1, :N)", {{"N", kLongOperator}});
    s.ExecArchive("INSERT INTO OPERATOR (CODICE, DESCRIZIONE) VALUES (2, 'DEST')");
    s.ExecArchive("INSERT INTO OPAGEOP (OPERATORE, OPVISIBILE) VALUES (1, 2)");
    s.ExecArchive("INSERT INTO LINCON (CODICE, DESCRIZIONE, COLORE) VALUES (3, 'LINEA1', 255)");
    s.ExecArchive("INSERT INTO LINEEAGEOP (OPERATORE, LINEAVISIBILE) VALUES (1, 3)");
    s.ExecArchive(
        "INSERT INTO VARNEK_INI_AGENDA (UTENTE_CODICE, UTENTE_NOME, ABILITA_REGISTRAZIONE, OPERATORE_AGENDA_COLL, "
        "OPERATORE_AGENDA_DEST, LINEA_AGENDA, TITOLO_DEFAULT, OPERATORE_AGENDA_VIS) "
        "VALUES (1, 'agenda', 0, :O, 'DEST', 'LINEA1', 'Visita', 'VIS')",
        {{"O", kLongOperator}});
    // Contacts of the photo folder only: ALTRO files outside every contact base path.
    s.ExecArchive("INSERT INTO PERCORSIBASE (ID, PERCORSO) VALUES (2, :P)", {{"P", Foto()}});
    s.ExecArchive("INSERT INTO PERCORSIBASESITUAZIONI (IDPERCORSO, NOMESITUAZIONE) VALUES (2, 'CONTATTI')");
    s.Server().Start();
  }
  static void TearDownTestSuite() { server_.reset(); }

  static std::string Foto() { return (root_ / "foto").string(); }
  // Adds the user id and company to every body. User 1, the default, is the one with agenda
  // settings.
  static json Post(const std::string& route, json body, int user = 1) {
    body["UtenteId"] = user;
    body["Ditta"] = kCompany;
    return server_->PostJson(route, body);
  }
  // Builds an insert body for 2024-03-05 with customer 00123 and the given time, attachment and
  // button. The default empty name and bytes send no attachment.
  static json NewContact(const std::string& time, const std::string& attachment_name = "",
                         const std::string& bytes = "", const std::string& button = "ROOT") {
    return {{"DataContatto", "2024-03-05"},
            {"OraContatto", time},
            {"CliFor", "CLI"},
            {"Titolo", "Titolo"},
            {"Note", "Nota"},
            {"Colore", 9},
            {"Soggetto", {{"Codice", "00123"}, {"RagSoc", "Rossi Srl"}}},
            {"Pulsante", button},
            {"AllegatoStream", Base64Encode(bytes)},
            {"AllegatoNome", attachment_name}};
  }
  // Counts come back as text and are compared only with other counts from this helper.
  static std::string Count(const std::string& table) { return server_->Count("SELECT COUNT(*) FROM " + table); }
  static std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static json Ok() { return {{"Status", "1"}, {"Messaggio", ""}}; }
  static json Error(const std::string& message) { return {{"Status", "0"}, {"Messaggio", message}}; }

  static inline std::unique_ptr<PhotoServer> server_;
  static inline fs::path root_;
};

TEST_F(AgendaAppRoutesTest, ConfigurationIsCheckedAndAnsweredWithTheLineColour) {
  EXPECT_EQ(Post("/QimAge/GetConf", json::object()), (json{{"Status", "1"},
                                                           {"Messaggio", ""},
                                                           {"Data",
                                                            {{"OperatoreColl", kLongOperator},
                                                             {"Linea", "LINEA1"},
                                                             {"OperatoreVis", "VIS"},
                                                             {"TitoloDefault", "Visita"},
                                                             {"Colore", 255}}}}));
  EXPECT_EQ(Post("/QimAge/GetConf", json::object(), 2)["Messaggio"], "Configurazione mancante");
}

TEST_F(AgendaAppRoutesTest, AnInsertedContactWithPhotoIsListedAndItsFileDownloaded) {
  const std::string photo = test::MakeJpeg(40, 30);
  // The photo is sent under a .png name and stored as scan.jpg in ROOT's folder, its extension
  // replaced by .jpg.
  ASSERT_EQ(Post("/QimAge/Inserisci", NewContact("9:30", "scan.png", photo)), Ok());
  ASSERT_EQ(ReadFile(root_ / "foto" / "scan.jpg"), photo);
  // The stored row keeps the operator's first 10 characters, the kind C from "CLI" and the
  // recipient's operator code 2. It carries the line's colour 255, not the 9 sent. Start and end
  // both take the contact's day and time.
  EXPECT_EQ(server_->Rows("SELECT LINEA, DATACONTATTO, ORACONTATTO, OPERATORE, DESTINATARIO, CLIFOR, CODICECLIFOR, "
                          "RAGSOC, OP1, OP2, CODICEDESTPERRAGG, COLORE, CAST(INIZIOCONTATTO AS VARCHAR(30)), "
                          "CAST(FINECONTATTO AS VARCHAR(30)) FROM CONTATT"),
            (std::vector<std::vector<std::string>>{{"3", "2024-03-05", "09:30", "OPERATOREL", "DEST", "C", "00123",
                                                    "Rossi Srl", "1", "1", "2", "255", "2024-03-05 09:30:00.0000",
                                                    "2024-03-05 09:30:00.0000"}}));
  // The attachment is recorded under base path 2 and linked to the customer and to the contact:
  // its reference minus the contact's code is 0.
  EXPECT_EQ(server_->Rows("SELECT D.PERCORSOBASE, D.NOMEFILE, D.OPERATOREINSERIMENTO, D.TIPO, L.NRIGA, "
                          "L.TIPOCOLLEGAMENTO, L.CODICECLIENTE, L.RIFCOLLEGAMENTO - C.CODICE FROM DOCESTERNI D "
                          "JOIN DOCESTERNICOLL L ON L.IDDOCESTERNO = D.ID CROSS JOIN CONTATT C"),
            (std::vector<std::vector<std::string>>{{"2", "scan.jpg", "1", "1", "1", "CONTATTI", "00123", "0"}}));

  // A contact without attachment; another whose file was removed from disk is listed without it.
  ASSERT_EQ(Post("/QimAge/Inserisci", NewContact("08:00")), Ok());
  ASSERT_EQ(Post("/QimAge/Inserisci", NewContact("10:00", "gone.jpg", photo)), Ok());
  fs::remove(root_ / "foto" / "gone.jpg");

  // The long operator name finds the contacts stored under its first 10 characters; both names: the linked one.
  const json listed =
      Post("/QimAge/ListContatti",
           {{"Linea", ""}, {"OperatoreColl", kLongOperator}, {"Data", "2024-03-05"}, {"OperatoreDest", "X"}});
  ASSERT_EQ(listed["Status"], "1") << listed;
  ASSERT_EQ(listed["Contatti"].size(), 3u) << listed;
  // Index 1 holds the 09:30 contact, between those of 08:00 and 10:00, so the list comes back in
  // time order. The 10:00 contact lost its file and shows no attachment.
  const json& first = listed["Contatti"][1];
  EXPECT_EQ(first["OraContatto"], "09:30");
  EXPECT_EQ(first["DataContatto"], "2024-03-05");
  EXPECT_EQ(first["Soggetto"], (json{{"Codice", "00123"}, {"RagSoc", "Rossi Srl"}}));
  ASSERT_EQ(first["Allegati"].size(), 1u);
  EXPECT_EQ(first["Allegati"][0]["NomeFile"], "scan.jpg");
  EXPECT_EQ(listed["Contatti"][0]["Allegati"], json::array());
  EXPECT_EQ(listed["Contatti"][2]["Allegati"], json::array());
  EXPECT_EQ(listed["Contatti"][0]["Titolo"], "Titolo");

  const json by_recipient = Post("/QimAge/ListContatti", {{"Data", "2024-03-05"}, {"OperatoreDest", "DEST"}});
  EXPECT_EQ(by_recipient["Contatti"].size(), 3u);
  EXPECT_EQ(Post("/QimAge/ListContatti", {{"Data", "2024-03-06"}, {"OperatoreDest", "DEST"}})["Contatti"],
            json::array());

  const json download = Post("/QimAge/DownloadAllegato", {{"Id", first["Allegati"][0]["Id"]}, {"Tipo", ""}});
  // A successful download answers with an empty status rather than "1", and its stream decodes
  // back to the photo's bytes.
  EXPECT_EQ(download["Status"], "");
  std::string bytes;
  ASSERT_TRUE(Base64Decode(download["Stream"].get<std::string>(), bytes));
  EXPECT_EQ(bytes, photo);
}

TEST_F(AgendaAppRoutesTest, ListAndLookUpRefusals) {
  struct Case {
    json body;
    std::string message;
  };
  const Case cases[] = {
      {{{"Data", "2024-03-05"}}, "Nessun operatore specificato"},
      {{{"Data", "2024-03-05"}, {"OperatoreColl", "NESSUNO"}},
       "Operatore agenda collegato NESSUNO non trovato in archivio"},
      {{{"Data", "2024-03-05"}, {"OperatoreDest", "NESSUNO"}},
       "Operatore agenda destinatario NESSUNO non trovato in archivio"},
  };
  // Without either operator the list is refused. An unknown name is refused with the role it was
  // given for.
  for (const Case& c : cases) EXPECT_EQ(Post("/QimAge/ListContatti", c.body)["Messaggio"], c.message) << c.body;

  const auto customer = [](const std::string& code) {
    return Post("/QimAge/RicercaEsatta/Cliente", {{"Codice", code}});
  };
  // À takes two bytes in UTF-8, so cutting three bytes would leave "C00123" and find nothing. The
  // expected hit shows that the cut counts characters.
  for (const char* code : {"CLI00123", "ÀBC00123"})  // the first three characters, whatever their bytes
    EXPECT_EQ(customer(code),
              (json{{"Status", "1"}, {"Messaggio", ""}, {"Soggetto", {{"Codice", "00123"}, {"RagSoc", "Rossi Srl"}}}}))
        << code;
  // A prefix alone, an empty code, an unknown code and a code with quotes all answer status 2 with
  // an empty subject. The quoted text is compared as a plain value and matches no customer.
  for (const char* code : {"CLI", "", "CLI99999", "CLI00123' OR ''='"})
    EXPECT_EQ(
        customer(code),
        (json{{"Status", "2"}, {"Messaggio", "Cliente non trovato"}, {"Soggetto", {{"Codice", ""}, {"RagSoc", ""}}}}))
        << code;
}

// Contacts stored by the management system keep the operator names as typed; the lists compare them upper-cased
// as the archive upper-cases its texts, accented letters included.
TEST_F(AgendaAppRoutesTest, AccentedOperatorNamesFindTheirContactsInAnyCase) {
  server_->ExecArchive("INSERT INTO OPERATOR (CODICE, DESCRIZIONE) VALUES (7, 'Niccolò')");
  const char* stored[][3] = {{"901", "Niccolò", "DEST"},  // as the settings name him
                             {"902", "NICCOLÒ", "DEST"},
                             {"903", "DEST", "niccolò"},
                             {"904", "Niccolo", "Nicolò"}};  // other names
  // Rows go straight into CONTATT, so the names keep their full length and their case as typed.
  for (const auto& row : stored)
    server_->ExecArchive(
        "INSERT INTO CONTATT (CODICE, DATACONTATTO, ORACONTATTO, OPERATORE, DESTINATARIO) "
        "VALUES (:C, '2024-04-01', :C, :O, :D)",
        {{"C", std::string(row[0])}, {"O", std::string(row[1])}, {"D", std::string(row[2])}});
  const auto codes = [](const json& body) {
    json with_day = body;
    with_day["Data"] = "2024-04-01";
    std::vector<int> found;
    const json answer = Post("/QimAge/ListContatti", with_day);
    EXPECT_EQ(answer["Status"], "1") << answer;
    for (const json& contact : answer["Contatti"]) found.push_back(contact["Codice"].get<int>());
    return found;
  };
  // "Niccolò" upper-cased matches 901 and 902, but not 904's unaccented Niccolo. As recipient it
  // matches only 903's lower-case niccolò.
  EXPECT_EQ(codes({{"OperatoreColl", "Niccolò"}}), (std::vector<int>{901, 902}));
  EXPECT_EQ(codes({{"OperatoreDest", "Niccolò"}}), (std::vector<int>{903}));
}

TEST_F(AgendaAppRoutesTest, DownloadServesOnlyFilesUnderTheirBasePath) {
  // Records 901 to 907 cover a plain file, escapes from base path 2 by partial path, by name and
  // by link, a missing file, an unknown base path and a file above the cap.
  fs::create_directories(root_ / "foto" / "sub");
  std::ofstream(root_ / "foto" / "sub" / "a.txt") << "A";
  std::ofstream(root_ / "segreto.txt") << "S";
  PhotoServer& s = *server_;
  s.ExecArchive(
      "INSERT INTO DOCESTERNI (ID, PERCORSOBASE, PERCORSOPARZIALE, NOMEFILE) VALUES (901, 2, 'sub', 'a.txt')");
  s.ExecArchive(
      "INSERT INTO DOCESTERNI (ID, PERCORSOBASE, PERCORSOPARZIALE, NOMEFILE) VALUES (902, 2, '..', "
      "'segreto.txt')");
  s.ExecArchive(
      "INSERT INTO DOCESTERNI (ID, PERCORSOBASE, PERCORSOPARZIALE, NOMEFILE) VALUES (903, 2, 'sub', "
      "'..\\..\\segreto.txt')");
  s.ExecArchive(
      "INSERT INTO DOCESTERNI (ID, PERCORSOBASE, PERCORSOPARZIALE, NOMEFILE) VALUES (904, 2, 'sub', "
      "'manca.txt')");
  s.ExecArchive("INSERT INTO DOCESTERNI (ID, PERCORSOBASE, NOMEFILE) VALUES (905, 77, 'a.txt')");
  // A link in the base folder to a file outside it, and a file above the cap of files held in memory.
  fs::create_symlink(root_ / "segreto.txt", root_ / "foto" / "sub" / "link.txt");
  s.ExecArchive(
      "INSERT INTO DOCESTERNI (ID, PERCORSOBASE, PERCORSOPARZIALE, NOMEFILE) VALUES (906, 2, 'sub', 'link.txt')");
  const fs::path large = root_ / "foto" / "sub" / "grande.pdf";
  { std::ofstream(large.string()); }
  fs::resize_file(large, (64u << 20) + 1);  // sparse: nothing is written
  s.ExecArchive(
      "INSERT INTO DOCESTERNI (ID, PERCORSOBASE, PERCORSOPARZIALE, NOMEFILE) VALUES (907, 2, 'sub', 'grande.pdf')");
  const auto download = [](int id) { return Post("/QimAge/DownloadAllegato", {{"Id", id}}); };
  // QQ== is the Base64 of the single byte "A" written to a.txt.
  EXPECT_EQ(download(901), (json{{"Status", ""}, {"Messaggio", ""}, {"Stream", "QQ=="}}));
  struct Case {
    int id;
    std::string message;
  };
  // Every refusal answers status 0 with an empty stream. For 907, 64 MiB plus one byte is reported
  // as 64 MB.
  const Case cases[] = {
      {902, "Doc. esterno ID 902: il file non è sotto il suo percorso base"},
      {903, "Doc. esterno ID 903: il file non è sotto il suo percorso base"},
      {906, "Doc. esterno ID 906: il file non è sotto il suo percorso base"},
      {907, "File " + large.string() + " troppo grande (64 MB, al massimo 64 MB)"},
      {904, "File " + (root_ / "foto" / "sub" / "manca.txt").string() + " non trovato"},
      {905, "Percorso base ID 77 non trovato in archivio"},
      {999, "Doc. esterno ID 999 non trovato in archivio"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(download(c.id), (json{{"Status", "0"}, {"Messaggio", c.message}, {"Stream", ""}})) << c.id;
}

TEST_F(AgendaAppRoutesTest, AnAttachmentAboveTheCapIsRefusedBeforeItIsDecoded) {
  const std::string contacts = Count("CONTATT");
  // Base64 of 64 MiB and a few bytes more, with line breaks that do not count.
  std::string stream = "AAAA\\r\\n";  // JSON escapes
  // These 89478492 A's, after the first four, make 89478496 Base64 characters, which decode to
  // 67108872 bytes, 8 above 64 MiB.
  stream.append((64u << 20) / 3 * 4 + 8, 'A');
  json request = NewContact("11:00", "grande.jpg");
  request["UtenteId"] = 1;
  request["Ditta"] = kCompany;
  // The stream is spliced into the dumped text in place of the "@" value. Set through json, its
  // backslashes would be escaped again, and the server would read a backslash and r instead of CR
  // LF.
  request["AllegatoStream"] = "@";
  std::string body = request.dump();
  body.replace(body.find("\"@\""), 3, "\"" + stream + "\"");
  stream = {};
  // Posted as raw text because Post takes a json value; the body already carries the user and
  // company.
  const test::HttpReply reply = server_->Server().Post("/QimAge/Inserisci", body);
  EXPECT_EQ(reply.Json(), Error("Allegato troppo grande (64 MB, al massimo 64 MB)"));
  EXPECT_EQ(Count("CONTATT"), contacts);
  EXPECT_FALSE(fs::exists(root_ / "foto" / "grande.jpg"));
}

// Each name loses its folder part under either separator, and its extension is replaced by .jpg,
// or added when it has none. Names that leave nothing, ".." and "sub/", are refused before any
// contact row.
TEST_F(AgendaAppRoutesTest, AttachmentNamesAreReducedToPlainNamesInTheButtonsFolder) {
  const std::string photo = test::MakeJpeg(8, 8);
  struct Case {
    std::string name;
    std::string stored;  // empty: refused
  };
  const Case cases[] = {
      {"../../evil1.png", "evil1.jpg"},
      {"..\\..\\evil2.png", "evil2.jpg"},
      {"/tmp/evil3.png", "evil3.jpg"},
      {"C:\\Windows\\evil4", "evil4.jpg"},
      {"..", ""},
      {"sub/", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string contacts = Count("CONTATT");
    const json answer = Post("/QimAge/Inserisci", NewContact("11:00", c.name, photo));
    if (c.stored.empty()) {
      EXPECT_EQ(answer, Error("Nome allegato \"" + c.name + "\" non valido"));
      EXPECT_EQ(Count("CONTATT"), contacts);
    } else {
      EXPECT_EQ(answer, Ok());
      EXPECT_EQ(ReadFile(root_ / "foto" / c.stored), photo);
    }
  }
  // None of the stripped names produced a file in /tmp or above the test root.
  EXPECT_FALSE(fs::exists("/tmp/evil3.png") || fs::exists("/tmp/evil3.jpg"));
  EXPECT_FALSE(fs::exists(root_.parent_path() / "evil1.jpg"));
}

TEST_F(AgendaAppRoutesTest, AFailedInsertLeavesNoContactRecordOrFile) {
  const std::string photo = test::MakeJpeg(8, 8);
  struct Case {
    json body;
    int user;
    std::string message_start;
    std::string file;  // must not exist afterwards
  };
  const Case cases[] = {
      // After the contact insert: the attachment cannot be recorded, or its file cannot be written.
      {NewContact("12:00", "fuori.jpg", photo, "ALTRO"), 1,
       "Fallita registrazione allegato contatto\r\nLa directory configurata", "altro/fuori.jpg"},
      {[&] {
         json body = NewContact("12:00", "rotto.jpg", photo);
         body["AllegatoStream"] = "non base64 !";
         return body;
       }(),
       1, "Fallito salvataggio file allegato\r\n", "foto/rotto.jpg"},
      // Before any row.
      {NewContact("25:00", "ora.jpg", photo), 1, "Ora contatto \"25:00\" non valida", "foto/ora.jpg"},
      {NewContact("12:00", "commessa.jpg", photo, "COMMESSA"), 1, "", "foto/commessa.jpg"},
      {NewContact("12:00"), 2, "Configurazione mancante", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message_start);
    // The three tables must hold the same counts afterwards, whether the failure came before or
    // after the contact insert.
    const std::string contacts = Count("CONTATT"), documents = Count("DOCESTERNI"), links = Count("DOCESTERNICOLL");
    const json answer = Post("/QimAge/Inserisci", c.body, c.user);
    EXPECT_EQ(answer["Status"], "0");
    // rfind from position 0 only tests whether the message starts with the expected text. The
    // empty start of the COMMESSA case therefore matches any message.
    EXPECT_EQ(answer["Messaggio"].get<std::string>().rfind(c.message_start, 0), 0u) << answer;
    EXPECT_EQ(Count("CONTATT"), contacts);
    EXPECT_EQ(Count("DOCESTERNI"), documents);
    EXPECT_EQ(Count("DOCESTERNICOLL"), links);
    if (!c.file.empty()) {
      EXPECT_FALSE(fs::exists(root_ / c.file));
    }
  }
}

// Hours may have one digit and are padded, and surrounding spaces are trimmed. Seconds are checked
// and then dropped: "00:00:59" gives "00:00", while "12:30:61" is refused. Minutes need two
// digits, and "24:00", "12.30" and a trailing PM are refused.
TEST(ContactTimeTest, TimesAreReadWithoutTheServersLocale) {
  const std::pair<const char*, const char*> valid[] = {
      {"", ""}, {"9:05", "09:05"}, {"09:05", "09:05"}, {" 23:59 ", "23:59"}, {"00:00:59", "00:00"}};
  for (const auto& [text, normalized] : valid) EXPECT_EQ(NormalizedContactTime(text), normalized) << text;
  for (const char* text : {"24:00", "12:60", "12", "12:5", "a:bc", "12.30", "12:30 PM", "-1:30", "12:30:61", ":30"})
    EXPECT_THROW(NormalizedContactTime(text), OperationError) << text;
}

}  // namespace
}  // namespace varnek::agenda
