#include "devices/RelayButtons.h"

#include <fmt/printf.h>

#include "common/Exceptions.h"
#include "common/OperatorNotice.h"
#include "common/TextUtils.h"
#include "db/Transaction.h"
#include "request/ButtonConfig.h"
#include "request/RequestSetup.h"
#include "settings/UserDirectory.h"

namespace varnek::devices {

namespace {

constexpr const char* kButtonNotFound =
    "VARNEKCONTROL.CONTROLLOCODICE %s non trovato in archivio (codice situazione %d)";
constexpr const char* kAddressNotConfigured = "Indirizzo IP shelly non configurato (VARNEKCONTROL.IMAGEPATH)";
constexpr const char* kCommunicationError = "Errore durante la comunicazione con shelly\r\n";

// The button's row as the button command reads it: any row of the situation, active or not; a missing row
// leaves the record empty.
request::ButtonConfig ButtonRowOf(const settings::Environment& environment, const RelayCommandRequest& request) {
  const settings::UserRow user = environment.Directory().ReadUserRow(request.user_id);
  const int situation = user.Situation();
  std::unique_ptr<db::Database> archive = request::OpenRequiredCompanyArchive(environment, user, request.company);
  request::ButtonConfig config;
  db::ReadScope transaction(*archive);
  request::ButtonConfigTable(transaction).Find(situation, request.button, config);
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

Response SendButtonCommand(const settings::Environment& environment, http::Client& relays,
                           const RelayCommandRequest& request) {
  // The archive is closed before the relay is called: the call may take minutes.
  const request::ButtonConfig config = ButtonRowOf(environment, request);
  const std::optional<RelayCommand> command = CommandOfFunctionType(config.function_type);
  if (!command) return Response(CommandRefusal::kNotSent);
  try {
    RelayGet(relays, "http://" + config.image_path + std::string(RelayPath(*command)), kRelayButtonTimeout);
  } catch (const std::exception& failure) {
    OperatorNotice(KindName(failure) + ": " + failure.what());
    return Response(CommandRefusal::kNotSent);
  }
  return Response(Outcome::kSuccess);
}

RelayStatusResponse ReadRelayStatus(const settings::Environment& environment, http::Client& relays,
                                    const RelayStatusRequest& request) {
  request::RequestSetup setup(environment, request.user_id, request.company);
  setup.ConnectUser();
  setup.ConnectArchive();
  const int situation = setup.UserSituationCode(false);
  request::ButtonConfig config;
  if (!setup.FindButton(situation, request.button_code, config))
    throw OperationError(fmt::sprintf(kButtonNotFound, request.button_code, situation));
  if (config.image_path.empty()) throw OperationError(kAddressNotConfigured);
  // Nothing is written: the transaction ends before the relay is asked.
  setup.Rollback();
  RelayStatusResponse response;
  try {
    const std::string url = fmt::sprintf("http://%s%s", config.image_path, RelayPath(RelayCommand::kStatus));
    response.output = RelaySwitchIsOn(RelayGet(relays, url, kRelayTimeout)) ? 1 : 0;
  } catch (const std::exception& failure) {
    throw RelayError(kCommunicationError + std::string(failure.what()));
  }
  return response;
}

}  // namespace varnek::devices
