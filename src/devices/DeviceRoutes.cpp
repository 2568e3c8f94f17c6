#include "devices/DeviceRoutes.h"

#include "devices/Attendance.h"
#include "devices/RelayButtons.h"
#include "host/JsonRoutes.h"

namespace varnek::devices {

void RegisterRelayRoutes(host::ControllerRoutes& routes, const settings::Environment& environment,
                         http::Client& relays) {
  const settings::Environment& env = environment;
  host::Post(routes, "/Comando",
             [&env, &relays](const RelayCommandRequest& request) { return SendButtonCommand(env, relays, request); });
  host::Post(
      routes, "/SwitchGetStatus",
      [&env, &relays](const RelayStatusRequest& request) { return ReadRelayStatus(env, relays, request); },
      host::OnFailure::kStatusZero);
}

void RegisterAttendanceRoutes(host::ControllerRoutes& routes, const settings::Environment& environment) {
  const settings::Environment& env = environment;
  host::Post(
      routes, "/InputOperatore", [&env](const BadgeScanRequest& request) { return RecordBadge(env, request); },
      host::OnFailure::kStatusZero);
}

}  // namespace varnek::devices
