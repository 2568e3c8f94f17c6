#pragma once
// The server with one company's archive for the warehouse routes, a print service played on 127.0.0.1 and
// a "Directory bin" folder holding the label templates.
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "common/Base64.h"
#include "support/CompanyServer.h"
#include "support/FakeHttpService.h"

namespace varnek::test {

class WarehouseServer {
 public:
  static constexpr const char* kCompany = CompanyServer::kCompany;

  explicit WarehouseServer(Tier tier = Tier::kInProcess) : company_(tier) {
    std::filesystem::create_directories(ReportFolder());
    print_service_.SetReply("POST", "/zplprint/zplprint", {200, R"({"Status":1})", "application/json", {}});
  }

  CompanyServer& Company() { return company_; }
  FakeHttpService& PrintService() { return print_service_; }
  std::string BinFolder() const { return company_.Archive() + ".bin"; }
  std::filesystem::path ReportFolder() const { return std::filesystem::path(BinFolder()) / "report"; }
  void WriteTemplate(const std::string& name, const std::string& text) { WriteFile(ReportFolder() / name, text); }

  // A user of the company with a parameter of its own ("Directory bin", "LineaDDTCaricoQimIngressi", ...).
  void AddParameter(int user, const std::string& name, const std::string& value) {
    ExecSql(company_.Server().UserDatabase(),
            "INSERT INTO TABPARDO (UTENTE, INTESTAZIONE, PARAMETRO, VALORE, PROGRESSIVO) "
            "VALUES (:UTENTE, :DITTA, :PARAMETRO, :VALORE, 2)",
            {{"UTENTE", user}, {"DITTA", kCompany}, {"PARAMETRO", name}, {"VALORE", value}});
  }
  // A company setting of TABX for a user (0: the company-wide row).
  void AddSetting(const std::string& name, const std::string& value, int user = 0) {
    company_.ExecArchive(
        "INSERT INTO TABX (CODICE, NOME, TESTO, UTENTE) VALUES (GEN_ID(CODICETABXCOUNTER,1), :NOME, :TESTO, :UTENTE)",
        {{"NOME", name}, {"TESTO", value}, {"UTENTE", user == 0 ? SqlValue(nullptr) : SqlValue(int64_t{user})}});
  }
  // The user's print configuration for goods-in labels, pointing at the played print service.
  void AddPrintSettings(int user, const std::string& operator_code = "5") {
    AddSetting("DocF_ZelvoQimPrint_URL", print_service_.BaseUrl(), user);
    AddSetting("DocF_ZelvoQimPrint_Operatore", operator_code, user);
    AddSetting("DocF_ZelvoQimPrint_Ditta", "PROVA", user);
    AddSetting("DocF_ZelvoQimPrint_StampanteEticColliDDT", "2", user);
  }

  nlohmann::json Post(const std::string& route, int user, nlohmann::json body) {
    body["UtenteId"] = user;
    body["Ditta"] = kCompany;
    HttpReply reply = company_.Server().Post(route, body.dump());
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.Json();
  }

  size_t PrintRequests() const { return print_service_.Requests().size(); }
  // The ZPL text of the last label sent to the print service, and its printer.
  std::string LastLabel() const {
    const auto requests = print_service_.Requests();
    if (requests.empty()) return "(nothing sent)";
    std::string zpl;
    EXPECT_TRUE(Base64Decode(nlohmann::json::parse(requests.back().body)["StringaEtichetta"].get<std::string>(), zpl));
    return zpl;
  }
  nlohmann::json LastPrintBody() const {
    const auto requests = print_service_.Requests();
    return requests.empty() ? nlohmann::json() : nlohmann::json::parse(requests.back().body);
  }

 private:
  CompanyServer company_;
  FakeHttpService print_service_;
};

}  // namespace varnek::test
