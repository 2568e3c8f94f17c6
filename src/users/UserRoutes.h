#pragma once
#include "host/Routes.h"
#include "settings/Environment.h"

namespace varnek::users {

// "/connessione": GET "/TestConnessioneZelvoQim" answers a fixed text, proving that the server is reachable.
void RegisterConnectionTestRoutes(host::ControllerRoutes& routes);

// "/user": login, the user's companies, the chosen company, the company switch of a button, the screen texts
// and the buttons. Each route works directly on the databases the settings file names.
void RegisterUserRoutes(host::ControllerRoutes& routes, const settings::Environment& environment);

// "/BaseScan": acknowledges a plain barcode read that no function handles.
void RegisterBaseScanRoutes(host::ControllerRoutes& routes);

}  // namespace varnek::users
