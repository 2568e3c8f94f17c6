#pragma once
// The server with one company whose archive has job orders, customers and machines, a scanning button that
// files by job order, and a machine-side service played on 127.0.0.1.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/Base64.h"
#include "common/IniFile.h"
#include "support/CompanyServer.h"
#include "support/FakeHttpService.h"

namespace varnek::test {

class JobServer {
 public:
  static constexpr int kUser = 7;
  static constexpr const char* kButton = "NUVIK";  // routing rule 5, root Root()

  // `active_routes`: the server's "RichiesteAttive" (its default when 0), which only the binary's host applies.
  explicit JobServer(Tier tier = Tier::kInProcess, int active_routes = 0) : company_(tier) {
    company_.AddUser(kUser, "operatore", "");  // situation 1
    company_.AddUser(8, "senzaarchivio", "", false);
    std::filesystem::create_directories(Root());
    company_.AddControl(1, kButton, "", Root());
    company_.AddControl(1, "FOTO", "", Root());                    // routing rule 1
    company_.AddControl(1, "SENZARADICE", "", Root() + "/manca");  // rule 5, the folder is missing
    company_.AddControl(1, "SCAN", "", "");                        // rule 5, the "scan" folder beside the server
    company_.AddControl(1, "LUNGO", "", LongRoot());               // rule 5, a root the light log cannot hold
    std::filesystem::create_directories(LongRoot());
    company_.ExecArchive("UPDATE VARNEKCONTROL SET REGOLAINSTRADAMENTOFOTO = 5 WHERE CONTROLLOCODICE <> 'FOTO'");
    company_.ExecArchive("UPDATE VARNEKCONTROL SET REGOLAINSTRADAMENTOFOTO = 1 WHERE CONTROLLOCODICE = 'FOTO'");

    AddCustomer("C01", "Alfa Srl");
    AddCustomer("C02", "");
    AddCustomer("C03", "A/B \"Srl\"\r\nMilano");
    AddOrder(1, "OC00042", "C01");
    AddOrder(2, "OC00043", "");
    AddOrder(3, "OC00044", "C99");
    AddOrder(4, "OC00045", "C02");
    AddOrder(5, "OC00046", "C03");
    AddOrder(6, "OC00047", "C01");  // its light-log entries cannot be written
    AddOrder(7, "OC00048", "C01");
    company_.ExecArchive("ALTER TABLE VARNEKLOGLIGHT ADD CONSTRAINT CHK_PROVA CHECK (DATOINPUT <> 'OC00047')");

    const std::string url = service_.BaseUrl();
    AddMachine(3, "Pressa", url, "KALDREN");
    AddMachine(4, "Fresa", url, "NUVIK");
    AddMachine(5, "Senza indirizzo", "", "NUVIK");
    AddMachine(6, "Senza modo", url, "");
    AddMachine(9, "Modo ignoto", url, "XY");
    company_.Server().SetConfig("VarnekAddURL", url);
    if (active_routes > 0) company_.Server().SetConfig("RichiesteAttive", std::to_string(active_routes));
    company_.Server().Start();
  }

  CompanyServer& Company() { return company_; }
  FakeHttpService& Service() { return service_; }
  std::string Root() { return company_.Server().File("lavori"); }
  std::string LongRoot() { return company_.Server().File("lavori/" + std::string(120, 'x')); }

  // The answer of a route (HTTP 200 expected) to a body with the user, the company and `fields`.
  nlohmann::json Post(const std::string& route, nlohmann::json fields, int user = kUser) {
    fields["UtenteId"] = user;
    fields["Ditta"] = CompanyServer::kCompany;
    HttpReply reply = company_.Server().Post(route, fields.dump());
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.Json();
  }

  // The export answer of the service from now on.
  void AnswerExport(const std::string& file_name, const std::string& bytes) {
    const nlohmann::json body = {{"Errore", false},
                                 {"Messaggio", ""},
                                 {"NomeFile", file_name},
                                 {"Stream", Base64Encode(bytes)},
                                 {"NrMacchina", 3}};
    service_.SetReply("POST", "/AcqNuvik/ExportLavoro", {200, body.dump(), "application/json", {}});
  }
  void AnswerImport(FakeHttpService::Reply reply) { service_.SetReply("POST", "/AcqNuvik/ImportLavoro", reply); }

  void SetServiceUrl(const std::string& url) {
    IniFile::WriteValueToFile(company_.Server().File("ParametriVarnek.ini"), "CONFIG", "VarnekAddURL", url);
  }

  // The light-log rows after `after`: ID, USER_AUTENTICAZ, DATOINPUT, TIPOOPERAZIONE, STATUS, MESSAGGIO,
  // FILEORIGINE_PERCORSO, FILEORIGINE_NOME, FILEDESTINAZIONE_PERCORSO, FILEDESTINAZIONE_NOME, NR_MACCHINA.
  std::vector<std::vector<std::string>> LogRowsAfter(int after) {
    return company_.Rows(
        "SELECT ID, USER_AUTENTICAZ, DATOINPUT, TIPOOPERAZIONE, STATUS, MESSAGGIO, FILEORIGINE_PERCORSO, "
        "FILEORIGINE_NOME, FILEDESTINAZIONE_PERCORSO, FILEDESTINAZIONE_NOME, NR_MACCHINA FROM VARNEKLOGLIGHT "
        "WHERE ID > :ID ORDER BY ID",
        {{"ID", after}});
  }
  int LastLogId() {
    auto rows = company_.Rows("SELECT COALESCE(MAX(ID), 0) FROM VARNEKLOGLIGHT");
    return std::stoi(rows.at(0).at(0));
  }

 private:
  void AddCustomer(const std::string& code, const std::string& name) {
    company_.ExecArchive("INSERT INTO CLIENTI (CODICE, RAGSOC) VALUES (:CODICE, :RAGSOC)",
                         {{"CODICE", code}, {"RAGSOC", name.empty() ? SqlValue(nullptr) : SqlValue(name)}});
  }
  void AddOrder(int id, const std::string& series, const std::string& customer) {
    company_.ExecArchive(
        "INSERT INTO ORDC (ID, SERDOC, DATADOCUMENTO, NDOCUMENTO, CODICECLIENTE) "
        "VALUES (:ID, :SERDOC, '2026-12-01', :NUMERO, :CLIENTE)",
        {{"ID", id},
         {"SERDOC", series},
         {"NUMERO", std::to_string(40 + id)},
         {"CLIENTE", customer.empty() ? SqlValue(nullptr) : SqlValue(customer)}});
  }
  void AddMachine(int code, const std::string& name, const std::string& url, const std::string& mode) {
    company_.ExecArchive(
        "INSERT INTO RET_MACCHINARI (CODICE, DESCRIZIONE, VARNEK_ADD_URL, MODO_GESTIONE_FILE) "
        "VALUES (:CODICE, :DESCRIZIONE, :URL, :MODO)",
        {{"CODICE", code},
         {"DESCRIZIONE", name},
         {"URL", url.empty() ? SqlValue(nullptr) : SqlValue(url)},
         {"MODO", mode.empty() ? SqlValue(nullptr) : SqlValue(mode)}});
  }

  FakeHttpService service_;
  CompanyServer company_;
};

}  // namespace varnek::test
