// "/QimIngressi/..." in process, the print service played on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "support/WarehouseServer.h"

namespace varnek::warehouse {
namespace {

using test::WarehouseServer;
using Json = nlohmann::json;

constexpr int kUser = 1;            // line DC, print settings, "Directory bin"
constexpr int kLatestDateUser = 2;  // line DL: numbers follow the line's latest date
constexpr int kFreeUser = 3;        // line FREE: no digits
constexpr int kNoLineUser = 4;      // neither line nor "Directory bin"
constexpr int kNoFolderUser = 5;    // line DC, "Directory bin" missing on disk
constexpr int kBadNumbersUser = 6;  // line DN: numbers that do not start with digits
constexpr int kNoTemplateUser = 7;  // line DC, "Directory bin" without templates
constexpr int kBadPrintUser = 8;    // line DC, no operator in the print settings

// Fixture for the goods-in routes. One WarehouseServer is shared by the whole suite. Delivery
// notes added by one test stay in DDTCAR, which is why each test uses its own id range (101…,
// 201…, 301…, 401…).
class GoodsInRoutesTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<WarehouseServer>();
    WarehouseServer& s = *server_;
    auto& company = s.Company();
    // Each pair is a user code and the line put in its LineaDDTCaricoQimIngressi parameter.
    // nullptr means that parameter is not added at all.
    const std::pair<int, const char*> users[] = {
        {kUser, "DC"},         {kLatestDateUser, "DL"}, {kFreeUser, "FREE"},     {kNoLineUser, nullptr},
        {kNoFolderUser, "DC"}, {kBadNumbersUser, "DN"}, {kNoTemplateUser, "DC"}, {kBadPrintUser, "DC"}};
    for (const auto& [code, line] : users) {
      company.AddUser(code, "utente" + std::to_string(code), "");
      if (line != nullptr) s.AddParameter(code, "LineaDDTCaricoQimIngressi", line);
    }
    // Only some users get "Directory bin". The DL, FREE and DN users are used only with the
    // numbering routes.
    s.AddParameter(kUser, "Directory bin", s.BinFolder());
    s.AddParameter(kNoFolderUser, "Directory bin", s.BinFolder() + "/manca");
    s.AddPrintSettings(kUser);
    // This points kNoTemplateUser at the server folder, which has no report template. The label
    // test expects exactly that path in its error.
    s.AddParameter(kNoTemplateUser, "Directory bin", company.Server().Folder().string());
    s.AddParameter(kBadPrintUser, "Directory bin", s.BinFolder() + "/");
    s.AddPrintSettings(kNoTemplateUser);
    // An empty operator makes kBadPrintUser's print settings incomplete.
    s.AddPrintSettings(kBadPrintUser, "");
    // Package codes are "CP" followed by the COLPAL_IN id padded to six digits, as checked in the
    // package test.
    s.AddSetting("ColPalInPrefisso", "CP");
    s.AddSetting("ColPalInCifre", "6");
    // ^FH makes the printer read underscore-hex escapes in the field. The label test expects "^"
    // and "~" from note data to arrive as _5E and _7E.
    s.WriteTemplate("EticDDTCar.txt", "^XA^FH^FD<SERDOC>|<NUMDOC>|<DATADOC>|<CODCLIFOR>|<RAGSOCCLIFOR>^FS^XZ");
    s.WriteTemplate("EticColPalIn.txt", "^XA^FD<CODICECOLPAL>^FS^XZ");

    // DC numbers carry 5 digits and the extension "/A". DL has the latest-date flag set. FREE has
    // no digits and the extension "-X". DN has 5 digits and no extension. The supplier names are
    // chosen so that name order (ALFA, BETA, GAMMA) differs from code order.
    const char* lines[] = {
        "INSERT INTO LINEE (NOME, TIPO, ESTENSIONENUMERAZIONE, TIPODOCDEF, NCIFRENUMDOC, INCREMENTONUMDOCDATAPIUREC) "
        "VALUES ('DC', 'DCAR', '/A', 'DDTC', 5, 0)",
        "INSERT INTO LINEE (NOME, TIPO, TIPODOCDEF, NCIFRENUMDOC, INCREMENTONUMDOCDATAPIUREC) "
        "VALUES ('DL', 'DCAR', 'DDTC', 5, 1)",
        "INSERT INTO LINEE (NOME, TIPO, ESTENSIONENUMERAZIONE, NCIFRENUMDOC) VALUES ('FREE', 'DCAR', '-X', 0)",
        "INSERT INTO LINEE (NOME, TIPO, NCIFRENUMDOC) VALUES ('DN', 'DCAR', 5)",
        "INSERT INTO FORNITO (CODICE, RAGSOC) VALUES ('F01', 'BETA SPA')",
        "INSERT INTO FORNITO (CODICE, RAGSOC) VALUES ('F02', 'ALFA SRL')",
        "INSERT INTO FORNITO (CODICE, RAGSOC) VALUES ('F03', 'GAMMA SNC')",
    };
    for (const char* sql : lines) company.ExecArchive(sql);
    // The server is started only after all configuration is written, so the first request sees it
    // complete.
    company.Server().Start();
  }
  static void TearDownTestSuite() { server_.reset(); }

  // Adds the /QimIngressi/ prefix. The user is passed separately to the server helper.
  static Json Post(const std::string& route, int user, const Json& body = Json::object()) {
    return server_->Post("/QimIngressi/" + route, user, body);
  }
  // Writes a delivery note straight into DDTCAR. An empty supplier is stored as NULL. SERDOC is
  // the line, "0000" and the id: line DC with id 301 gives "DC0000301", which shows up on the
  // label.
  static void AddNote(int id, const std::string& line, const std::string& date, const std::string& number,
                      const std::string& supplier = "", int unloaded = 0) {
    server_->Company().ExecArchive(
        "INSERT INTO DDTCAR (ID, LINEA, DATADOCUMENTO, NDOCUMENTO, CODICEFORNITORE, SCARICATO, SERDOC) "
        "VALUES (:ID, :LINEA, CAST(:DATA AS DATE), :NUMERO, :FORNITORE, :SCARICATO, :SERDOC)",
        {{"ID", id},
         {"LINEA", line},
         {"DATA", date},
         {"NUMERO", number},
         {"FORNITORE", supplier.empty() ? test::SqlValue(nullptr) : test::SqlValue(supplier)},
         {"SCARICATO", unloaded},
         {"SERDOC", line + "0000" + std::to_string(id)}});
  }
  static size_t CountRows(const std::string& sql) { return server_->Company().Rows(sql).size(); }

  static inline std::unique_ptr<WarehouseServer> server_;
};

// Order 1 still has quantities open, including the row whose QUANTITAEVASA is NULL. Order 2 is
// settled because 5 delivered plus 5 cancelled covers the 10 ordered. Order 3 is open, but its
// delivery date falls outside January. So only F01 is proposed.
TEST_F(GoodsInRoutesTest, SuppliersAreProposedFromOpenOrdersOrFoundByName) {
  const char* orders[] = {
      "INSERT INTO ORDF (ID, LINEA, CODICECLIENTE, DATACONSEGNA) VALUES (1, 'OF', 'F01', '2026-01-10')",
      "INSERT INTO ORDF (ID, LINEA, CODICECLIENTE, DATACONSEGNA) VALUES (2, 'OF', 'F02', '2026-01-11')",
      "INSERT INTO ORDF (ID, LINEA, CODICECLIENTE, DATACONSEGNA) VALUES (3, 'OF', 'F03', '2026-03-01')",
      "INSERT INTO MOVORD (RIFLINEADOC, RIFIDDOC, QUANTITAORDINATA, QUANTITAEVASA) VALUES ('OF', 1, 10, 5)",
      "INSERT INTO MOVORD (RIFLINEADOC, RIFIDDOC, QUANTITAORDINATA, QUANTITAEVASA) VALUES ('OF', 1, 3, NULL)",
      "INSERT INTO MOVORD (RIFLINEADOC, RIFIDDOC, QUANTITAORDINATA, QUANTITAEVASA, QUANTITAANNULLATA) "
      "VALUES ('OF', 2, 10, 5, 5)",
      "INSERT INTO MOVORD (RIFLINEADOC, RIFIDDOC, QUANTITAORDINATA) VALUES ('OF', 3, 1)",
  };
  for (const char* sql : orders) server_->Company().ExecArchive(sql);
  EXPECT_EQ(Post("ProponiFornitori", kUser, {{"DataInizio", "2026-01-01"}, {"DataFine", "2026-01-31"}}),
            Json::parse(R"({"Status":"1","Messaggio":"","Data":{"Count":1,"Fornitori":[
                {"Codice":"F01","RagSoc":"BETA SPA"}]}})"));

  // "sp" matches only BETA SPA, so matching ignores case. "A" matches all three suppliers,
  // returned in name order. The injection text and the 300-character text each return an empty
  // list with status "1".
  const std::pair<std::string, std::vector<std::string>> searches[] = {
      {"sp", {"F01"}},
      {"A", {"F02", "F01", "F03"}},  // by name
      {"' OR 1=1 --", {}},
      {std::string(300, 'A'), {}},
  };
  for (const auto& [text, codes] : searches) {
    const Json answer = Post("RicercaFornitori", kUser, {{"Testo", text}});
    EXPECT_EQ(answer["Status"], "1") << answer;
    EXPECT_EQ(answer["Data"]["Count"], codes.size());
    std::vector<std::string> found;
    for (const Json& supplier : answer["Data"]["Fornitori"]) found.push_back(supplier["Codice"]);
    EXPECT_EQ(found, codes) << text;
  }
}

// For DC, the proposal is the highest number in the requested date's year plus one. 2021 holds 41
// and 7, giving 00042/A. 2020 holds 99, giving 00100/A. 2019 has none, giving 00001/A. DL instead
// uses the note with the latest date (5, giving 00006) and ignores the higher 9 on an earlier
// date. FREE gives "1-X". DN's non-numeric "ABC12" restarts at 00001.
TEST_F(GoodsInRoutesTest, TheProposedNumberFollowsTheLinesHighestNumber) {
  AddNote(101, "DC", "2021-02-01", "00041/A");
  AddNote(102, "DC", "2021-03-01", "00007/A");
  AddNote(103, "DC", "2020-12-31", "00099/A");
  AddNote(111, "DL", "2025-03-01", "00005");
  AddNote(112, "DL", "2025-02-01", "00009");
  AddNote(121, "DN", "2025-02-01", "ABC12");
  struct Case {
    int user;
    const char* date;
    const char* number;
  };
  const Case cases[] = {
      {kUser, "2021-06-01", "00042/A"},
      {kUser, "2020-01-15", "00100/A"},
      {kUser, "2019-01-01", "00001/A"},
      {kLatestDateUser, "2020-01-01", "00006"},  // the latest date, whatever the request's
      {kFreeUser, "2025-06-01", "1-X"},
      {kBadNumbersUser, "2025-06-01", "00001"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Post("ProponiNDocumento", c.user, {{"DataDocumento", c.date}}),
              Json({{"Status", "1"}, {"Messaggio", ""}, {"NumeroDocumento", c.number}}))
        << c.user << " " << c.date;
  }
  // A user without a line gets status "0", the parameter message and an empty number.
  EXPECT_EQ(Post("ProponiNDocumento", kNoLineUser, {{"DataDocumento", "2025-06-01"}}),
            Json({{"Status", "0"},
                  {"Messaggio",
                   "Parametro \"LineaDDTCaricoQimIngressi\" non trovato o non valorizzato nel PardoIni dell'utente"},
                  {"NumeroDocumento", ""}}));
}

// The DC line expects 5 digits. "12345/B" passes even though its extension is not "/A". Four
// digits, six digits or an empty number get status "2" with the digits message. FREE expects no
// digits and accepts anything.
TEST_F(GoodsInRoutesTest, TheNumberFormatIsCheckedAgainstTheLinesDigits) {
  struct Case {
    int user;
    const char* number;
    const char* status;
  };
  const Case cases[] = {
      {kUser, "12345/B", "1"}, {kUser, "1234", "2"}, {kUser, "123456", "2"}, {kUser, "", "2"}, {kFreeUser, "x", "1"}};
  for (const Case& c : cases) {
    const Json answer = Post("CheckFormatoNumDoc", c.user, {{"Numero", c.number}});
    EXPECT_EQ(answer["Status"], c.status) << c.number;
    EXPECT_EQ(answer["Messaggio"],
              std::string(c.status) == "2" ? "La linea corrente prevede 5 cifre per il numero documento" : "");
  }
}

TEST_F(GoodsInRoutesTest, OpenNotesOfTheSupplierAreTheLatestFiveOfTheFortnight) {
  int id = 200;
  // Pre-incrementing id gives ids 201 to 206 for the day offsets -3, 0, 2, 5, -6 and 7 in that
  // order.
  for (int days : {-3, 0, 2, 5, -6, 7}) {
    server_->Company().ExecArchive(
        "INSERT INTO DDTCAR (ID, LINEA, DATADOCUMENTO, NDOCUMENTO, CODICEFORNITORE) "
        "VALUES (:ID, 'DC', DATEADD(CAST(:GIORNI AS INTEGER) DAY TO CURRENT_DATE), :NUMERO, 'F03')",
        {{"ID", ++id}, {"GIORNI", days}, {"NUMERO", "N" + std::to_string(id)}});
  }
  // Note 210 is already unloaded and note 211 is 8 days old. Neither may be proposed.
  server_->Company().ExecArchive(
      "INSERT INTO DDTCAR (ID, LINEA, DATADOCUMENTO, NDOCUMENTO, CODICEFORNITORE, SCARICATO) "
      "VALUES (210, 'DC', CURRENT_DATE, 'SCARICATO', 'F03', 1)");
  server_->Company().ExecArchive(
      "INSERT INTO DDTCAR (ID, LINEA, DATADOCUMENTO, NDOCUMENTO, CODICEFORNITORE) "
      "VALUES (211, 'DC', CURRENT_DATE - 8, 'VECCHIO', 'F03')");
  const Json answer = Post("ProponiDocumenti", kUser, {{"CodiceFornitore", "F03"}});
  ASSERT_EQ(answer["Status"], "1") << answer;
  std::vector<int> ids;
  for (const Json& note : answer["Documenti"]) {
    ids.push_back(note["Id"]);
    EXPECT_EQ(note["Linea"], "DC");
    EXPECT_EQ(note["NumeroDocumento"], "N" + std::to_string(note["Id"].get<int>()));
  }
  // 205 (six days ago) is included but 201 (three days ago) is not. The five notes are therefore
  // the highest ids within the window, not the nearest dates.
  EXPECT_EQ(ids, (std::vector<int>{206, 205, 204, 203, 202}));
  // An unknown 50-character supplier code yields an empty list rather than an error.
  EXPECT_EQ(Post("ProponiDocumenti", kUser, {{"CodiceFornitore", std::string(50, 'F')}})["Documenti"], Json::array());
}

// The first call creates the note. Sending the identical request again returns the identical
// answer, so the note is found rather than duplicated.
TEST_F(GoodsInRoutesTest, SettingANoteFindsTheSameNoteAgainOrCreatesIt) {
  const Json request = {{"CodiceFornitore", "F01"}, {"DataDocumento", "2025-05-02"}, {"NDocumento", "00042/A"}};
  const Json first = Post("SetDocumento", kUser, request);
  ASSERT_EQ(first["Status"], "1") << first;
  const int id = first["Data"]["Id"];
  EXPECT_EQ(first["Data"],
            Json({{"Id", id}, {"DataDocumento", "2025-05-02"}, {"NumeroDocumento", "00042/A"}, {"Linea", "DC"}}));
  EXPECT_EQ(Post("SetDocumento", kUser, request), first);

  const auto rows = server_->Company().Rows(
      "SELECT LINEA, CODICEFORNITORE, FATTURATO, STAMPATO, SCARICATO, TIPODOCUMENTO, GENERARENOTEESENZIONE, "
      "OPERATORE, SERDOC FROM DDTCAR WHERE ID=:ID",
      {{"ID", id}});
  // SERDOC here is "DC" plus the id padded to five digits, so id 7 would give "DC00007". OPERATORE
  // is 1, the requesting user.
  char series[16];
  std::snprintf(series, sizeof(series), "DC%05d", id);
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"DC", "F01", "0", "0", "0", "DDTC", "0", "1", series}}));

  // An empty supplier is a different key from F01. It creates a separate note with a NULL
  // supplier, which is then itself found again.
  Json without_supplier = request;
  without_supplier["CodiceFornitore"] = "";
  const Json other = Post("SetDocumento", kUser, without_supplier);
  EXPECT_NE(other["Data"]["Id"], id);
  EXPECT_EQ(Post("SetDocumento", kUser, without_supplier), other);
  EXPECT_EQ(CountRows("SELECT ID FROM DDTCAR WHERE NDOCUMENTO='00042/A' AND CODICEFORNITORE IS NULL"), 1u);

  Json no_date = request;
  no_date.erase("DataDocumento");
  EXPECT_EQ(Post("SetDocumento", kUser, no_date)["Messaggio"], "Data documento mancante");
}

// Eight threads post the same request at once. Every answer must match and only one DDTCAR row may
// exist.
TEST_F(GoodsInRoutesTest, OperatorsSettingTheSameNoteAtOnceGetOneNote) {
  const Json request = {{"CodiceFornitore", "F02"}, {"DataDocumento", "2025-07-01"}, {"NDocumento", "00077/A"}};
  std::vector<Json> answers(8);
  std::vector<std::thread> operators;
  // Each thread writes only its own slot. The references stay valid because answers is sized
  // before any thread starts and never resized.
  for (Json& answer : answers)
    operators.emplace_back([&answer, &request] { answer = Post("SetDocumento", kUser, request); });
  for (std::thread& t : operators) t.join();
  for (const Json& answer : answers) EXPECT_EQ(answer, answers.front());
  EXPECT_EQ(answers.front()["Status"], "1") << answers.front();
  EXPECT_EQ(CountRows("SELECT ID FROM DDTCAR WHERE NDOCUMENTO='00077/A'"), 1u);
}

// Note 302's number holds printer control characters, which reach the label hex-escaped. Its
// missing supplier leaves the code and name blank. Dates print as dd/mm/yyyy. Cases that fail must
// send no print request.
TEST_F(GoodsInRoutesTest, TheNoteLabelCarriesTheNoteAndItsSupplier) {
  AddNote(301, "DC", "2025-05-02", "00142/A", "F01");
  AddNote(302, "DC", "2025-05-03", "A^XZ~JR", "");
  struct Case {
    int user;
    int note;
    const char* message;
    const char* label;  // null: nothing printed
  };
  const std::string bin = server_->BinFolder();
  const Case cases[] = {
      {kUser, 301, "", "^XA^FH^FDDC0000301|00142/A|02/05/2025|F01|BETA SPA^FS^XZ"},
      {kUser, 302, "", "^XA^FH^FDDC0000302|A_5EXZ_7EJR|03/05/2025||^FS^XZ"},
      {kUser, 999, "Documento Id 999 non trovato in archivio", nullptr},
      {kNoLineUser, 301, "Parametro \"Directory bin\" non trovato o non valorizzato nel PardoIni dell'utente", nullptr},
      {kBadPrintUser, 301, "Configurazione di stampa incompleta o errata:\r\nOperatore mancante o non valido", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // The counter is read before each case. A printed label adds exactly one request and a failure
    // adds none.
    const size_t before = server_->PrintRequests();
    const Json answer = Post("StampaQRDoc", c.user, {{"IdDoc", c.note}});
    EXPECT_EQ(answer, Json({{"Status", c.label ? "1" : "0"}, {"Messaggio", c.message}}));
    EXPECT_EQ(server_->PrintRequests(), before + (c.label ? 1 : 0));
    if (c.label) {
      EXPECT_EQ(server_->LastLabel(), c.label);
    }
  }
  // These fields come from the last print sent, which was note 302's label for kUser.
  EXPECT_EQ(server_->LastPrintBody()["Operatore"], 5);
  EXPECT_EQ(server_->LastPrintBody()["Ditta"], "PROVA");
  EXPECT_EQ(server_->LastPrintBody()["NumeroStampante"], 2);
  // With no template, the error names the full path: the bin folder followed by
  // "/report/EticDDTCar.txt".
  EXPECT_EQ(Post("StampaQRDoc", kNoTemplateUser, {{"IdDoc", 301}})["Messaggio"],
            "Report di stampa " + server_->Company().Server().Folder().string() + "/report/EticDDTCar.txt non trovato");
  // The folder check runs before the template is read, so the error names the missing folder.
  EXPECT_EQ(Post("StampaQRDoc", kNoFolderUser, {{"IdDoc", 301}})["Messaggio"],
            "Il percorso " + bin +
                "/manca non è stato trovato.\r\nControllare il parametro \"Directory bin\" nel "
                "PardoIni dell'utente");
}

// A successful print inserts exactly one COLPAL_IN row whose code is built from its own id: id 3
// would give "CP000003". OPERATOREIN is user 1.
TEST_F(GoodsInRoutesTest, APackageExistsExactlyWhenItsLabelWasPrinted) {
  AddNote(401, "DC", "2025-05-02", "00050/A", "F01");
  const Json printed = Post("StampaQRColliPallet", kUser, {{"IdDoc", 401}});
  EXPECT_EQ(printed, Json({{"Status", "1"}, {"Messaggio", ""}}));
  auto rows = server_->Company().Rows(
      "SELECT ID_COLPAL, CODICECOLPAL, LINEADOCIN, IDDOCIN, OPERATOREIN FROM COLPAL_IN WHERE IDDOCIN=401");
  ASSERT_EQ(rows.size(), 1u);
  char code[16];
  std::snprintf(code, sizeof(code), "CP%06d", std::stoi(rows[0][0]));
  EXPECT_EQ(rows[0], (std::vector<std::string>{rows[0][0], code, "DC", "401", "1"}));
  EXPECT_EQ(server_->LastLabel(), "^XA^FD" + std::string(code) + "^FS^XZ");

  // The print service now reports a failure. The route relays its message, and no package row is
  // added.
  server_->PrintService().SetReply("POST", "/zplprint/zplprint",
                                   {200, R"({"Status":0,"Messaggio":"Stampante spenta"})", "application/json", {}});
  EXPECT_EQ(Post("StampaQRColliPallet", kUser, {{"IdDoc", 401}}),
            Json({{"Status", "0"}, {"Messaggio", "Stampa non riuscita\r\nStampante spenta"}}));
  // The success reply is restored so that later prints in the shared suite succeed.
  server_->PrintService().SetReply("POST", "/zplprint/zplprint", {200, R"({"Status":1})", "application/json", {}});
  EXPECT_EQ(CountRows("SELECT ID_COLPAL FROM COLPAL_IN WHERE IDDOCIN=401"), 1u);

  // An unknown note or a missing folder must fail before any print request is sent and without
  // creating a package.
  const size_t before = server_->PrintRequests();
  EXPECT_EQ(Post("StampaQRColliPallet", kUser, {{"IdDoc", 998}})["Messaggio"],
            "Documento Id 998 non trovato in archivio");
  EXPECT_EQ(Post("StampaQRColliPallet", kNoFolderUser, {{"IdDoc", 401}})["Messaggio"],
            "Il percorso " + server_->BinFolder() +
                "/manca non è stato trovato.\r\nControllare il parametro \"Directory bin\" nel PardoIni dell'utente");
  EXPECT_EQ(server_->PrintRequests(), before);
  EXPECT_EQ(CountRows("SELECT ID_COLPAL FROM COLPAL_IN WHERE IDDOCIN IN (401, 998)"), 1u);
}

// A separate user points at its own fake service that delays 12 seconds. The route gives up after
// 8000 ms, the service still receives one request, and no package row is left.
TEST_F(GoodsInRoutesTest, APrintServiceThatDoesNotAnswerInTimeLeavesNoPackage) {
  test::FakeHttpService silent;
  silent.SetReply("POST", "/zplprint/zplprint",
                  {200, R"({"Status":1})", "application/json", std::chrono::milliseconds(12000)});
  constexpr int kSilentServiceUser = 20;
  server_->Company().AddUser(kSilentServiceUser, "silenzioso", "");
  server_->AddParameter(kSilentServiceUser, "Directory bin", server_->BinFolder());
  server_->AddSetting("DocF_ZelvoQimPrint_URL", silent.BaseUrl(), kSilentServiceUser);
  server_->AddSetting("DocF_ZelvoQimPrint_Operatore", "5", kSilentServiceUser);
  server_->AddSetting("DocF_ZelvoQimPrint_Ditta", "PROVA", kSilentServiceUser);
  server_->AddSetting("DocF_ZelvoQimPrint_StampanteEticColliDDT", "2", kSilentServiceUser);
  AddNote(501, "DC", "2025-05-02", "00060/A", "F01");
  EXPECT_EQ(Post("StampaQRColliPallet", kSilentServiceUser, {{"IdDoc", 501}}),
            Json({{"Status", "0"},
                  {"Messaggio", "Stampa non riuscita\r\nNessuna risposta da " + silent.BaseUrl() +
                                    "/zplprint/zplprint entro 8000 ms"}}));
  EXPECT_EQ(silent.Requests().size(), 1u);
  EXPECT_EQ(CountRows("SELECT ID_COLPAL FROM COLPAL_IN WHERE IDDOCIN=501"), 0u);
}

TEST_F(GoodsInRoutesTest, ATemplateTooLargeForALabelIsNotRead) {
  constexpr int kHugeTemplateUser = 21;
  const std::string bin = server_->BinFolder() + "-grande";
  std::filesystem::create_directories(bin + "/report");
  const std::string huge = bin + "/report/EticDDTCar.txt";
  { std::ofstream(huge, std::ios::binary) << "^XA"; }
  // (4 << 20) + 1 is 4194305 bytes, one byte over 4 MiB. The route must refuse it as unreadable
  // and send no print request.
  std::filesystem::resize_file(huge, (std::uintmax_t{4} << 20) + 1);  // sparse: costs no disk
  server_->Company().AddUser(kHugeTemplateUser, "grande", "");
  server_->AddParameter(kHugeTemplateUser, "LineaDDTCaricoQimIngressi", "DC");
  server_->AddParameter(kHugeTemplateUser, "Directory bin", bin);
  server_->AddPrintSettings(kHugeTemplateUser);
  AddNote(601, "DC", "2025-05-02", "00070/A", "F01");

  const size_t before = server_->PrintRequests();
  EXPECT_EQ(Post("StampaQRDoc", kHugeTemplateUser, {{"IdDoc", 601}}),
            Json({{"Status", "0"}, {"Messaggio", "Report di stampa " + huge + " non leggibile"}}));
  EXPECT_EQ(server_->PrintRequests(), before);
}

// An unknown user 99 gets a message naming the user database file.
TEST_F(GoodsInRoutesTest, SetUpFailuresAndHostileBodiesAreAnsweredClearly) {
  EXPECT_EQ(Post("ProponiNDocumento", 99, {{"DataDocumento", "2025-01-01"}})["Messaggio"],
            "Utente 99 non trovato nello USER.FDB (\"" + server_->Company().Server().UserDatabaseName() + "\")");
  // This raw body bypasses the helper so that the numeric NDocumento reaches the route as written.
  // It is answered with HTTP 400.
  test::HttpReply reply = server_->Company().Server().Post("/QimIngressi/SetDocumento",
                                                           R"({"UtenteId":1,"Ditta":"PROVA SRL","NDocumento":5})");
  EXPECT_EQ(reply.status, 400) << reply.body;
  const Json long_number =
      Post("SetDocumento", kUser,
           {{"CodiceFornitore", "F01"}, {"DataDocumento", "2025-01-01"}, {"NDocumento", std::string(500, '9')}});
  EXPECT_EQ(long_number["Status"], "0");
  // rfind(prefix, 0) returns 0 only when the message begins with the save-error prefix.
  EXPECT_EQ(long_number["Messaggio"].get<std::string>().rfind("Errore durante il salvataggio del documento\r\n", 0),
            0u);
  EXPECT_EQ(Post("CheckFormatoNumDoc", kUser, {{"Numero", "12345"}})["Status"], "1");  // the server keeps serving
}

}  // namespace
}  // namespace varnek::warehouse
