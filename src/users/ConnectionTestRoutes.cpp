/*
 * Registers a GET route that answers a fixed text as plain text, so a client can check that the
 * server responds. It uses no database and no parameter file.
 */
#include "users/ConnectionTestRoutes.h"

#include "host/JsonRoutes.h"
#include "host/Routes.h"

namespace varnek::users {

namespace {
constexpr const char* kTestAnswer = "ZelvoQimRestDemo01";
}

void RegisterConnectionTestRoutes(host::ControllerRoutes& routes) {
  routes.Get(
      "/TestConnessioneZelvoQim",
      [](const httplib::Request&, httplib::Response& response) { host::RenderText(response, kTestAnswer); },
      host::kMediaText);
}

}  // namespace varnek::users
