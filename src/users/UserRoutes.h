#pragma once

namespace varnek::host {
class ControllerRoutes;
}  // namespace varnek::host

namespace varnek::host {
}

namespace varnek::users {

// TTessoUserController ("/user"): login, the user's companies, the chosen company, the company switch of a
// button, the screen texts and the buttons. Each action works directly on the parameter file's databases.
void RegisterUserRoutes(host::ControllerRoutes& routes);

}  // namespace varnek::users
