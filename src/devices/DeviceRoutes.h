#pragma once
#include "host/Routes.h"
#include "settings/Environment.h"

namespace varnek::devices {

// "/Shelly": POST "/Comando" sends the command of a relay button, POST "/SwitchGetStatus" asks a button's relay
// whether it is on.
void RegisterRelayRoutes(host::ControllerRoutes& routes, const settings::Environment& environment);

// "/QimPresenze": POST "/InputOperatore" records the start or the end of an operator's shift.
void RegisterAttendanceRoutes(host::ControllerRoutes& routes, const settings::Environment& environment);

}  // namespace varnek::devices
