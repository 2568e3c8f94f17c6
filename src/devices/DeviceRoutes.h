#pragma once
#include "host/Routes.h"
#include "host/http/Client.h"
#include "settings/Environment.h"

namespace varnek::devices {

// "/Shelly": POST "/Comando" sends the command of a relay button, POST "/SwitchGetStatus" asks a button's relay
// whether it is on.
// Relays are asked through `relays`.
void RegisterRelayRoutes(host::ControllerRoutes& routes, const settings::Environment& environment,
                         http::Client& relays);

// "/QimPresenze": POST "/InputOperatore" records the start or the end of an operator's shift.
void RegisterAttendanceRoutes(host::ControllerRoutes& routes, const settings::Environment& environment);

}  // namespace varnek::devices
