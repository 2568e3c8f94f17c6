#pragma once

namespace varnek::host {
class ControllerRoutes;
}  // namespace varnek::host

namespace varnek::host {
}

namespace varnek::devices {

// TShellyController: POST "/Shelly/Comando" sends the command of a relay button, POST "/Shelly/SwitchGetStatus"
// asks a button's relay whether it is on.
void RegisterRelayRoutes(host::ControllerRoutes& routes);

}  // namespace varnek::devices
