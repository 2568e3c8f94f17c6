#pragma once

namespace varnek::host {
class ControllerRoutes;
}  // namespace varnek::host

namespace varnek::host {
}

namespace varnek::users {

// TConnessioneController: GET "/connessione/TestConnessioneZelvoQim" answers a fixed text, proving that the
// server is reachable.
void RegisterConnectionTestRoutes(host::ControllerRoutes& routes);

}  // namespace varnek::users
