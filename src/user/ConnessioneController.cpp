/*
 * Registers a GET route that always answers the same plain text, so a client can check that the
 * server answers without touching any database.
 */
#include "user/ConnessioneController.h"

#include "host/Action.h"
#include "host/Routes.h"

namespace varnek {

namespace {
constexpr const char* kRispostaTest = "ZelvoQimRestDemo01";
}

void RegisterConnessioneRoutes(host::ControllerRoutes& routes) {
  routes.Get(
      "/TestConnessioneZelvoQim",
      [](const httplib::Request&, httplib::Response& response) { host::RenderText(response, kRispostaTest); },
      host::kMediaText);
}

}  // namespace varnek
