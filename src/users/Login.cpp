/*
 * Implements the user operations over the settings user directory reached through ArchiveWork.
 * LogIn, ListCompanies and ChooseCompany pass straight to the directory. SwitchCompanyFromButton
 * reads the button's active control row from the user's archive. It checks the label, the company,
 * the user's parameter text and the archive file in that order, and records the company only if
 * all checks pass.
 */
#include "users/Login.h"

#include <filesystem>

#include "db/Statement.h"
#include "db/Transaction.h"
#include "request/ArchiveWork.h"
#include "settings/UserDirectory.h"
#include "users/Buttons.h"

namespace varnek::users {

namespace {
constexpr const char* kEmptyLabel = "Impossibile procedere: etichetta senza diciture";
constexpr const char* kCompanyNotConfigured = "Impossibile procedere: nome ditta non configurato in varnekcontrol";
constexpr const char* kCompanyNotOfUser = "Impossibile procedere: nome ditta non configurato sull\u2019utente corrente";
constexpr const char* kArchiveUnreachable = "Impossibile procedere: ditta collegata a database non raggiungibile";

// An empty path is false without a filesystem call; the error_code overload turns access errors
// into false.
bool IsRegularFile(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(path, error);
}
}  // namespace

LoginResponse LogIn(request::ArchiveWork& work, const LoginRequest& request) {
  const settings::LoginOutcome login = work.environment().Directory().Login(request.user, request.password);
  LoginResponse response;
  // Success only for a valid login; the user code and company are copied whatever the outcome.
  response.SetStatus(login.valid ? Outcome::kSuccess : Outcome::kFailure);
  response.user_id = login.id;
  response.company = login.company;
  return response;
}

CompanyListResponse ListCompanies(request::ArchiveWork& work, const SessionRequest& request) {
  CompanyListResponse response;
  response.companies = work.environment().Directory().UserCompanies(request.user_id);
  response.SetStatus(Outcome::kSuccess);
  return response;
}

Response ChooseCompany(request::ArchiveWork& work, const ChooseCompanyRequest& request) {
  // The status is the directory's outcome code for storing the choice.
  return Response(work.environment().Directory().StoreChosenCompany(request.user_id, request.company));
}

Response SwitchCompanyFromButton(request::ArchiveWork& work, const ButtonRequest& request) {
  const settings::UserDirectory directory = work.environment().Directory();
  const settings::UserRow user_row = directory.ReadUserRow(request.user_id);
  const int situation = user_row.Situation();

  std::string label, button_company;
  {
    // The scope closes before the checks and before the company is stored.
    db::ReadScope transaction(work.ArchiveOf(user_row));
    db::Statement query(transaction,
                        "SELECT * FROM VARNEKCONTROL\n"
                        "WHERE CONTROLLOCODICE=:CONTROLLOCODICE\n"
                        "AND CODICESITUAZIONE=:CODICESITUAZIONE\n"
                        "AND CONTROLLOATTIVI=1");
    query.Bind("CONTROLLOCODICE", request.button).Bind("CODICESITUAZIONE", situation);
    // When no active row matches, the label stays empty and the request is refused as kEmptyLabel.
    if (query.FindFirst()) {
      label = query.Current().AsString("CONTROLLOETICHETTA");
      button_company = query.Current().AsString("IMAGEPATH");
    }
  }

  // The first failing check decides. For example, a row with a label but an empty IMAGEPATH gives
  // -4 even if the user also lacks that company.
  if (label.empty()) return Response(SwitchRefusal::kEmptyLabel, kEmptyLabel);
  if (button_company.empty()) return Response(SwitchRefusal::kNoCompanyOnButton, kCompanyNotConfigured);
  // The company must appear in brackets: "D1" matches "[D1]" but not "[D10]".
  if (user_row.parameter_text.find("[" + button_company + "]") == std::string::npos)
    return Response(SwitchRefusal::kCompanyNotOfUser, kCompanyNotOfUser);
  // An empty parameter value also counts as a missing archive.
  if (!IsRegularFile(user_row.Parameter(button_company, request::kArchiveParameter)))
    return Response(SwitchRefusal::kArchiveMissing, kArchiveUnreachable);
  // Reached only when every check passed; the status is the directory's outcome, and the message
  // is the company.
  return Response(directory.StoreChosenCompany(request.user_id, button_company), button_company);
}

}  // namespace varnek::users
