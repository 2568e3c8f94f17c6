/*
 * Carries out the two relay-button requests. SendButtonCommand reads the button row through
 * ButtonRowOf, maps its function type to a relay command and sends it, turning every outcome into
 * a Status. ReadRelayStatus checks the row strictly and asks the relay whether its switch is on.
 * Both give back the work's databases before contacting the relay.
 */
#include "devices/RelayButtons.h"

#include <fmt/printf.h>

#include "common/Exceptions.h"
#include "common/OperatorNotice.h"
#include "common/TextUtils.h"
#include "db/Transaction.h"
#include "request/ButtonConfig.h"
#include "settings/UserDirectory.h"

namespace varnek::devices {

namespace {

constexpr const char* kButtonNotFound =
    "VARNEKCONTROL.CONTROLLOCODICE %s non trovato in archivio (codice situazione %d)";
constexpr const char* kAddressNotConfigured = "Indirizzo IP shelly non configurato (VARNEKCONTROL.IMAGEPATH)";
constexpr const char* kCommunicationError = "Errore durante la comunicazione con shelly\r\n";

// The button's row as the button command reads it: any row of the situation, active or not; a missing row
// leaves the record empty. The work's databases are given back here, before the relay is called: the call may
// take minutes.
request::ButtonConfig ButtonRowOf(request::ArchiveWork& work, const RelayCommandRequest& request) {
  const settings::UserRow user = work.environment().Directory().ReadUserRow(request.user_id);
  work.ArchiveOf(user);
  request::ButtonConfig config;
  // A missing row leaves config empty; its empty function type then maps to no command, and the
  // caller answers kNotSent.
  work.FindButton(user.Situation(), request.button, config);
  work.Release();
  return config;
}

}  // namespace

std::optional<RelayCommand> CommandOfFunctionType(std::string_view function_type) {
  // Lowered first, so "ShellyAccendi" also maps to kSwitchOn.
  const std::string kind = LowerAscii(function_type);
  if (kind == "shellyaccendi") return RelayCommand::kSwitchOn;
  if (kind == "shellyspegni") return RelayCommand::kSwitchOff;
  if (kind == "shellyinverti") return RelayCommand::kToggle;
  return std::nullopt;
}

Response SendButtonCommand(request::ArchiveWork& work, http::Client& relays, const RelayCommandRequest& request) {
  const request::ButtonConfig config = ButtonRowOf(work, request);
  const std::optional<RelayCommand> command = CommandOfFunctionType(config.function_type);
  if (!command) return Response(CommandRefusal::kNotSent);
  try {
    RelayGet(relays, "http://" + config.image_path + std::string(RelayPath(*command)), kRelayButtonTimeout);
  } catch (const std::exception& failure) {
    // The failure is only written to the console line; the caller gets the same Status as for an
    // unknown command.
    OperatorNotice(KindName(failure) + ": " + failure.what());
    return Response(CommandRefusal::kNotSent);
  }
  return Response(Outcome::kSuccess);
}

RelayStatusResponse ReadRelayStatus(request::ArchiveWork& work, http::Client& relays,
                                    const RelayStatusRequest& request) {
  work.archive();
  const int situation = work.UserSituationCode(false);
  request::ButtonConfig config;
  if (!work.FindButton(situation, request.button_code, config))
    throw OperationError(fmt::sprintf(kButtonNotFound, request.button_code, situation));
  // Unlike the command route, a missing row or address is an error here.
  if (config.image_path.empty()) throw OperationError(kAddressNotConfigured);
  work.Release();  // no snapshot held while the relay answers
  RelayStatusResponse response;
  try {
    const std::string url = fmt::sprintf("http://%s%s", config.image_path, RelayPath(RelayCommand::kStatus));
    response.output = RelaySwitchIsOn(RelayGet(relays, url, kRelayTimeout)) ? 1 : 0;
  } catch (const std::exception& failure) {
    // Only failures of the relay exchange get the communication prefix; the lookup errors above
    // are thrown as they are.
    throw RelayError(kCommunicationError + std::string(failure.what()));
  }
  return response;
}

}  // namespace varnek::devices
