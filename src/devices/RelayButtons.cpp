#include "devices/RelayButtons.h"

#include <fmt/printf.h>

#include "common/OperatorNotice.h"
#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "settings/UserDirectory.h"
#include "request/RequestSetup.h"
#include "db/Transaction.h"
#include "host/ErrorAnswers.h"
#include "request/ButtonConfig.h"

namespace varnek::devices {

namespace {

constexpr const char* kButtonNotFound =
    "VARNEKCONTROL.CONTROLLOCODICE %s non trovato in archivio (codice situazione %d)";
constexpr const char* kAddressNotConfigured = "Indirizzo IP shelly non configurato (VARNEKCONTROL.IMAGEPATH)";
constexpr const char* kCommunicationError = "Errore durante la comunicazione con shelly\r\n";

constexpr const char* kStatusSent = "1";
constexpr const char* kStatusNotSent = "-1";

// The button's row as the button command reads it: any row of the situation, active or not; a missing row
// leaves the record empty.
request::ButtonConfig ButtonRowOf(int user_id, const std::string& company, int situation,
                                     const std::string& button) {
  std::unique_ptr<db::Database> archive = request::OpenRequiredCompanyArchive(user_id, company);
  request::ButtonConfig config;
  db::Transaction transaction(*archive, db::TransactionKind::kPlain);
  {
    request::ButtonConfigTable access(*archive, transaction);
    access.Find(situation, button, config);
  }
  transaction.Rollback();
  return config;
}

}  // namespace

std::optional<RelayCommand> CommandOfFunctionType(std::string_view function_type) {
  const std::string kind = LowerAscii(function_type);
  if (kind == "shellyaccendi") return RelayCommand::kSwitchOn;
  if (kind == "shellyspegni") return RelayCommand::kSwitchOff;
  if (kind == "shellyinverti") return RelayCommand::kToggle;
  return std::nullopt;
}

void SendButtonCommand(const RelayCommandRequest& request, Response& response) {
  const int situation = settings::UserDirectory(AppFolder(), kSettingsFileName).UserSituation(request.user_id);
  response.status = kStatusNotSent;

  // The archive is closed before the relay is called: the call may take minutes.
  const request::ButtonConfig config = ButtonRowOf(request.user_id, request.company, situation, request.button);
  const std::optional<RelayCommand> command = CommandOfFunctionType(config.function_type);
  if (!command) return;
  try {
    RelayGet("http://" + config.image_path + std::string(RelayPath(*command)), kRelayButtonTimeout);
    response.status = kStatusSent;
  } catch (const std::exception& failure) {
    OperatorNotice(host::ClassNameOf(failure) + ": " + failure.what());
  }
}

void RelayStatusQuery::SwitchGetStatus(const RelayStatusRequest& request,
                                       RelayStatusResponse& response) {
  request::RunReportingFailureAsStatus(setup_, response, [&] {
    setup_.ConnectUser();
    setup_.ConnectArchive();
    setup_.transaction();
    const int situation = setup_.UserSituationCode(false);
    request::ButtonConfig config;
    if (!setup_.FindButton(situation, request.button_code, config))
      throw OperationError(fmt::sprintf(kButtonNotFound, request.button_code, situation));
    if (config.image_path.empty()) throw OperationError(kAddressNotConfigured);
    // Nothing is written: the transaction ends before the relay is asked.
    setup_.Rollback();
    try {
      const std::string url = fmt::sprintf("http://%s%s", config.image_path, RelayPath(RelayCommand::kStatus));
      response.output = RelaySwitchIsOn(RelayGet(url, kRelayTimeout)) ? 1 : 0;
    } catch (const std::exception& failure) {
      throw RelayError(kCommunicationError + std::string(failure.what()));
    }
  });
}

}  // namespace varnek::devices
