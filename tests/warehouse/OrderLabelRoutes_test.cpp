// "/QimLabelOrdini/..." in process, the print service played on 127.0.0.1.
#include <gtest/gtest.h>

#include <memory>

#include "support/WarehouseServer.h"

namespace varnek::warehouse {
namespace {

using test::WarehouseServer;
using Json = nlohmann::json;

// This user gets its own "Directory bin" parameter and its own print-service setting.
constexpr int kUser = 1;
// This user starts with neither, so its prints are refused until the company-wide setting is
// added.
constexpr int kNoFolderUser = 2;

// Every placeholder of the article labels, in one line.
constexpr const char* kArticleTemplate =
    "<CODICE>|<CODICE2>|<CODICE3>|<EST>|<DESCRIZIONE>|<DATAST>|<QFC>|<RIF_ORD_CLI>|<DATACONSEGNA>|<LOTTO>|<NDOC>|"
    "<DATA>|<CODFOR>|<DESCRIZIONE1A>|<DESCRIZIONE1B>|<DESCRIZIONETRUNC1>|<DESCRIZIONETRUNC2>|<DESCRIZIONE2>|"
    "<DESCRIZIONE2A>|<DESCRIZIONE2B>|<CLASSIFICAZIONE1>|<CLASSIFICAZIONE2>|<CLASSIFICAZIONE3>|<CLASSIFICAZIONE4>|"
    "<CLASSIFICAZIONE5>|<CLASSIFICAZIONE6>|<PREZZOVENDITA>|<PREZZOVENDITA115>";

// All tests share one WarehouseServer for the whole suite, so changes persist from one test to the
// next. OnlyTheConfiguredPrintServiceIsEverContacted leaves behind a company-wide setting and a
// parameter. RefusalsAndFailuresSayWhy puts the print reply back to success when it ends.
class OrderLabelRoutesTest : public testing::Test {
 protected:
  // Users, the bin-folder parameter, the print-service setting tied to kUser, the templates and
  // the archive rows are all in place before Start.
  static void SetUpTestSuite() {
    server_ = std::make_unique<WarehouseServer>();
    WarehouseServer& s = *server_;
    s.Company().AddUser(kUser, "utente", "");
    s.Company().AddUser(kNoFolderUser, "senzacartella", "");
    s.AddParameter(kUser, "Directory bin", s.BinFolder());
    s.AddSetting("DocF_ZelvoQimPrint_URL", s.PrintService().BaseUrl(), kUser);
    // Each template starts with its own name and a colon, so a printed label shows which template
    // filled it. No "Small" template is written, so model 3 fails in RefusalsAndFailuresSayWhy.
    for (const char* name :
         {"StEticArt13.txt", "StEticArt20.txt", "StEtic2DArt13.txt", "StEtic3DArt.txt", "StEticArtCustom1.txt"})
      s.WriteTemplate(name, std::string(name) + ":" + kArticleTemplate);
    const char* rows[] = {
        "INSERT INTO CLIENTI (CODICE, RAGSOC) VALUES ('C01', 'ROSSI SRL')",
        "INSERT INTO ORDC (ID, SERDOC, DATADOCUMENTO, NDOCUMENTO, DATACONSEGNA, CODICECLIENTE) "
        "VALUES (10, 'OC00010', '2025-04-01', '123', '2025-04-20', 'C01')",
        "INSERT INTO ORDC (ID, SERDOC, DATADOCUMENTO, NDOCUMENTO) VALUES (11, 'OC00011', '2025-04-02', '124')",
        "INSERT INTO RIGHEORDC (CODICEDOCUMENTO, NRIGA, CODICEARTICOLO, ESTENSIONECODICE, QUANTITAINCIFRE) "
        "VALUES (10, 1, 'VITE8', NULL, 2.5)",
        "INSERT INTO RIGHEORDC (CODICEDOCUMENTO, NRIGA, CODICEARTICOLO, ESTENSIONECODICE, QUANTITAINCIFRE) "
        "VALUES (10, 2, 'DADO', 'ZN', 4)",
        "INSERT INTO RIGHEORDC (CODICEDOCUMENTO, NRIGA, CODICEARTICOLO, ESTENSIONECODICE, QUANTITAINCIFRE) "
        "VALUES (10, 3, 'VITE8', NULL, 3)",
        "INSERT INTO RIGHEORDC (CODICEDOCUMENTO, NRIGA, CODICEARTICOLO, QUANTITAINCIFRE) VALUES (10, 4, 'NUOVO', 1)",
        "INSERT INTO RIGHEORDC (CODICEDOCUMENTO, NRIGA, CODICEARTICOLO, QUANTITAINCIFRE) VALUES (10, 5, 'ZERO', 0)",
        "INSERT INTO RIGHEORDC (CODICEDOCUMENTO, NRIGA, DESCRIZIONE, QUANTITAINCIFRE) VALUES (10, 6, 'nota', 1)",
        "INSERT INTO ANAMAG (CODICE, ESTENSIONE, CODICE2, CODICE3, DESCRIZIONE1, DESCRIZIONE2, CLASSIFICAZIONE1, "
        "CLASSIFICAZIONE6, PREZZOVENDITA) VALUES ('VITE8', NULL, 'V8', 'V8B', 'VITE TESTA ESAGONALE ZINCATA M8', "
        "'ACCIAIO', 'VITI', 'M8', 9.99)",
        "INSERT INTO ANAMAG (CODICE, ESTENSIONE, DESCRIZIONE1, PREZZOVENDITA) VALUES ('DADO', 'ZN', 'DADO M8^XZ', "
        "1000)",
        "INSERT INTO ANAMAG (CODICE, ESTENSIONE, DESCRIZIONE1) VALUES ('ARTICOLOLUNGO14', NULL, 'LUNGO')",
    };
    for (const char* sql : rows) s.Company().ExecArchive(sql);
    s.Company().Server().Start();
  }
  static void TearDownTestSuite() { server_.reset(); }

  // Posts a print request for order OC00010: one label on printer 4, without the print date. The
  // URL and user default to the configured address and kUser.
  static Json Print(int model, const std::string& code, const std::string& extension = "",
                    const std::string& url = server_->PrintService().BaseUrl(), int user = kUser) {
    return server_->Post("/QimLabelOrdini/Stampa", user,
                         {{"SerDoc", "OC00010"},
                          {"CodiceArticolo", code},
                          {"EstensioneCodice", extension},
                          {"Quantita", 1},
                          {"ServerStampa", url},
                          {"Stampante", 4},
                          {"RiportaDataStampa", false},
                          {"ModelloEtichetta", model}});
  }

  static inline std::unique_ptr<WarehouseServer> server_;
};

// Lines with the same code and extension are merged with their quantities summed (2.5 + 3 = 5).
// Lines with zero quantity or no article code are left out. An article missing from the master
// file is still listed, with an empty description.
TEST_F(OrderLabelRoutesTest, AnOrderAnswersItsHeadingAndOneArticlePerCode) {
  EXPECT_EQ(server_->Post("/QimLabelOrdini/InputOrdC", kUser, {{"Codice", "OC00010"}}), Json::parse(R"({
      "Status":"1","Messaggio":"","SerDoc":"OC00010","DataDocumento":"2025-04-01","NumeroDocumento":"123",
      "RagSoc":"ROSSI SRL","DataConsegna":"2025-04-20","Articoli":[
        {"Codice":"VITE8","Estensione":"","Descrizione":"VITE TESTA ESAGONALE ZINCATA M8","QtaOrdine":5},
        {"Codice":"DADO","Estensione":"ZN","Descrizione":"DADO M8^XZ","QtaOrdine":4},
        {"Codice":"NUOVO","Estensione":"","Descrizione":"","QtaOrdine":1}]})"));
  const Json bare = server_->Post("/QimLabelOrdini/InputOrdC", kUser, {{"Codice", "OC00011"}});
  // With no client the name is empty, with no delivery date the field is null, and with no lines
  // the list is empty.
  EXPECT_EQ(bare["RagSoc"], "");
  EXPECT_EQ(bare["DataConsegna"], nullptr);
  EXPECT_EQ(bare["Articoli"], Json::array());
  // An unknown code, a code with quote characters, and a 400-character code each get Status "0",
  // with the code repeated verbatim in the message.
  for (const std::string& code : std::vector<std::string>{"OC99999", "' OR ''='", std::string(400, 'x')}) {
    const Json missing = server_->Post("/QimLabelOrdini/InputOrdC", kUser, {{"Codice", code}});
    EXPECT_EQ(missing["Status"], "0");
    EXPECT_EQ(missing["Messaggio"], "Codice " + code + " non riconosciuto");
  }
}

// Model 0 fills the master-file pieces: the second and third codes, the cut and wrapped
// descriptions, the classifications, and the price with and without markup (9,99 and 11,50). It
// leaves the document number and date empty. Model 1 does the opposite. Model 4 fills both, and
// DADO's ^ becomes a space. The long code picks the 20 template. The print date stays empty
// because RiportaDataStampa is false.
TEST_F(OrderLabelRoutesTest, TheLabelIsFilledByItsModelFromTheOrderAndTheMasterFile) {
  struct Case {
    int model;
    std::string code, extension;
    std::string label;
  };
  const Case cases[] = {
      {0, "VITE8", "",
       "StEticArt13.txt:VITE8|V8|V8B||VITE TESTA ESAGONALE ZINCATA M8||||20/04/2025|||||VITE TESTA ESAGONALE ZINC|"
       "ATA M8|VITE TESTA ESAGONALE|ZINCATA M8|ACCIAIO|ACCIAIO||VITI|||||M8|9,99|11,50"},
      {1, "VITE8", "",
       "StEtic2DArt13.txt:VITE8|V8|V8B||VITE TESTA ESAGONALE ZINCATA M8||||20/04/2025||123|01/04/2025||||||||||||||||"},
      {4, "DADO", "ZN",
       "StEticArtCustom1.txt:DADO|||ZN|DADO M8 XZ||||20/04/2025||123|01/04/2025||DADO M8 XZ||DADO M8 XZ|||||||||||"
       "1.000,00|1.150,00"},
      {0, "ARTICOLOLUNGO14", "", "StEticArt20.txt:ARTICOLOLUNGO14||||LUNGO||||20/04/2025|||||LUNGO||LUNGO||||||||||||"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const size_t before = server_->PrintRequests();
    EXPECT_EQ(Print(c.model, c.code, c.extension), Json({{"Status", "1"}, {"Messaggio", ""}}));
    // Each successful print must reach the fake print service exactly once.
    ASSERT_EQ(server_->PrintRequests(), before + 1);
    EXPECT_EQ(server_->LastLabel(), c.label);
    // The body sent on carries the requesting user, the company and the printer number from the
    // request.
    EXPECT_EQ(server_->LastPrintBody()["Operatore"], kUser);
    EXPECT_EQ(server_->LastPrintBody()["Ditta"], WarehouseServer::kCompany);
    EXPECT_EQ(server_->LastPrintBody()["NumeroStampante"], 4);
  }
}

TEST_F(OrderLabelRoutesTest, OnlyTheConfiguredPrintServiceIsEverContacted) {
  // This service would answer success, so an empty request list at the end proves nothing was ever
  // sent to it.
  test::FakeHttpService elsewhere;
  elsewhere.SetDefaultReply({200, R"({"Status":1})", "application/json", {}});
  const std::string url = server_->PrintService().BaseUrl();
  struct Case {
    std::string url;
    int user;
    bool printed;
  };
  // A foreign service, an unconfigured address and an extra path after the configured one are
  // refused. A trailing slash alone still matches.
  const Case cases[] = {
      {elsewhere.BaseUrl(), kUser, false}, {"http://169.254.169.254/latest", kUser, false},
      {url + "/../evil", kUser, false},    {url + "/", kUser, true},
      {url, kNoFolderUser, false},  // another user: no row of its own and no company-wide row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const size_t before = server_->PrintRequests();
    const Json answer = Print(0, "VITE8", "", c.url, c.user);
    EXPECT_EQ(answer["Status"], c.printed ? "1" : "0") << answer;
    // A refused print must make no request at all.
    EXPECT_EQ(server_->PrintRequests(), before + (c.printed ? 1 : 0));
  }
  EXPECT_TRUE(elsewhere.Requests().empty());
  EXPECT_EQ(Print(0, "VITE8", "", elsewhere.BaseUrl())["Messaggio"],
            "Configurazione di stampa incompleta o errata:\r\nServer di stampa \"" + elsewhere.BaseUrl() +
                "\" non autorizzato: non corrisponde al parametro \"DocF_ZelvoQimPrint_URL\" della ditta");

  // A company-wide address serves every user of the company.
  server_->AddParameter(kNoFolderUser, "Directory bin", server_->BinFolder());
  // A setting with no user is company-wide. Together with the parameter added just above, it lets
  // kNoFolderUser print to the other service. Both changes stay for the rest of the suite.
  server_->AddSetting("DocF_ZelvoQimPrint_URL", elsewhere.BaseUrl());
  EXPECT_EQ(Print(0, "VITE8", "", elsewhere.BaseUrl(), kNoFolderUser)["Status"], "1");
  // Exactly one request reached the other service: the print just above.
  EXPECT_EQ(elsewhere.Requests().size(), 1u);
}

TEST_F(OrderLabelRoutesTest, RefusalsAndFailuresSayWhy) {
  struct Case {
    int model;
    std::string code, extension;
    std::string message;
  };
  // The missing-template message gives the full path under the bin folder's report subfolder.
  const std::string report = server_->BinFolder() + "/report/";
  // Model numbers outside 0–4 are refused with the allowed range. A code or code-and-extension
  // pair missing from the master file is reported as such. None of these cases sends anything to
  // the print service.
  const Case cases[] = {
      {5, "VITE8", "", "Modello etichetta 5 non previsto (ammessi da 0 a 4)"},
      {-1, "VITE8", "", "Modello etichetta -1 non previsto (ammessi da 0 a 4)"},
      {3, "VITE8", "", "Report di stampa " + report + "StEticArtSmall13.txt non trovato"},
      {0, "MANCA", "", "Articolo MANCA non trovato"},
      {0, "VITE8", "XX", "Articolo cod. VITE8 - est. XX non trovato"},
      {0, "DADO", "", "Articolo DADO non trovato"},  // an empty extension is NULL
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const size_t before = server_->PrintRequests();
    EXPECT_EQ(Print(c.model, c.code, c.extension), Json({{"Status", "0"}, {"Messaggio", c.message}}));
    EXPECT_EQ(server_->PrintRequests(), before);
  }
  // This request has no Stampante, so the configuration check reports the missing printer number.
  Json no_printer = {
      {"SerDoc", "OC00010"}, {"CodiceArticolo", "VITE8"}, {"ServerStampa", server_->PrintService().BaseUrl()}};
  EXPECT_EQ(server_->Post("/QimLabelOrdini/Stampa", kUser, no_printer)["Messaggio"],
            "Configurazione di stampa incompleta o errata:\r\nNumero stampante mancante o non valido");
  // With a printer set, the unknown SerDoc is reported instead.
  no_printer["Stampante"] = 1;
  no_printer["SerDoc"] = "OC404";
  EXPECT_EQ(server_->Post("/QimLabelOrdini/Stampa", kUser, no_printer)["Messaggio"], "Ordine SerDoc OC404 non trovato");

  // A 503 from the print service comes back as a failure message ending with the HTTP status line.
  server_->PrintService().SetReply("POST", "/zplprint/zplprint", {503, "", "text/plain", {}});
  EXPECT_EQ(Print(0, "VITE8")["Messaggio"],
            "Risposta negativa dal server di stampa\r\nHTTP/1.1 503 Service Unavailable");
  // The success reply is put back because later tests share the same print service.
  server_->PrintService().SetReply("POST", "/zplprint/zplprint", {200, R"({"Status":1})", "application/json", {}});
}

}  // namespace
}  // namespace varnek::warehouse
