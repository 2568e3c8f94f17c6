#pragma once
#include "host/Routes.h"
#include "settings/Environment.h"

namespace varnek::users {

// "/connessione": GET "/TestConnessioneZelvoQim" answers a fixed text, proving that the server is reachable.
void RegisterConnectionTestRoutes(host::ControllerRoutes& controller, const settings::Environment& environment);

// "/user": login, the user's companies, the chosen company, the company switch of a button, the screen texts
// and the buttons.
void RegisterUserRoutes(host::ControllerRoutes& controller, const settings::Environment& environment);

// "/BaseScan": acknowledges a plain barcode read that no function handles.
void RegisterBaseScanRoutes(host::ControllerRoutes& controller, const settings::Environment& environment);

}  // namespace varnek::users
