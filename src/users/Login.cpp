#include "users/Login.h"

#include <filesystem>

#include "common/OperatorNotice.h"
#include "settings/UserDirectory.h"
#include "request/RequestSetup.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "users/Buttons.h"

namespace varnek::users {

namespace {
constexpr const char* kEmptyLabel = "Impossibile procedere: etichetta senza diciture";
constexpr const char* kCompanyNotConfigured = "Impossibile procedere: nome ditta non configurato in varnekcontrol";
constexpr const char* kCompanyNotOfUser =
    "Impossibile procedere: nome ditta non configurato sull\u2019utente corrente";
constexpr const char* kArchiveUnreachable =
    "Impossibile procedere: ditta collegata a database non raggiungibile";

bool IsRegularFile(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(path, error);
}
}  // namespace

void SwitchCompanyFromButton(const ButtonRequest& request, Response& response) {
  const settings::UserDirectory ini(AppFolder(), kSettingsFileName);
  const std::string user = std::to_string(request.user_id);
  const int situation = ini.UserSituation(request.user_id);
  response.status = "-1";
  response.message.clear();

  std::string label, button_company;
  {
    std::unique_ptr<db::Database> archive = request::OpenRequiredCompanyArchive(request.user_id, request.company);
    db::Transaction transaction(*archive, db::TransactionKind::kPlain);
    db::Statement query(*archive, transaction,
                    "SELECT * FROM VARNEKCONTROL\n"
                    "WHERE CONTROLLOCODICE=:CONTROLLOCODICE\n"
                    "AND CODICESITUAZIONE=:CODICESITUAZIONE\n"
                    "AND CONTROLLOATTIVI=1");
    query.Bind("CONTROLLOCODICE", request.button).Bind("CODICESITUAZIONE", situation);
    if (query.ExecuteAndFetchFirst()) {
      label = query.Current().AsString("CONTROLLOETICHETTA");
      button_company = query.Current().AsString("IMAGEPATH");
    }
    transaction.Rollback();
  }
  const std::string parameter_text = ini.UserParameterText(user);

  if (label.empty()) {
    response = Response("-3", kEmptyLabel);
  } else if (button_company.empty()) {
    response = Response("-4", kCompanyNotConfigured);
  } else if (parameter_text.find("[" + button_company + "]") == std::string::npos) {
    response = Response("-5", kCompanyNotOfUser);
  } else if (!IsRegularFile(ini.UserParameter(user, button_company, request::kArchiveParameter))) {
    response = Response("-6", kArchiveUnreachable);
  }
  if (response.status == "-1") {
    response.status = std::to_string(ini.StoreChosenCompany(request.user_id, button_company));
    response.message = button_company;
  }
}

}  // namespace varnek::users
