/*
 * Registers two POST routes on the controller routes, each wrapped in host::JsonAction with its
 * request and response types: "/Comando" goes straight to SendButtonCommand, while
 * "/SwitchGetStatus" builds a fresh RelayStatusQuery for each request from its user id and
 * company.
 */
#include "devices/RelayRoutes.h"

#include "devices/RelayButtons.h"
#include "host/JsonRoutes.h"
#include "host/Routes.h"

namespace varnek::devices {

void RegisterRelayRoutes(host::ControllerRoutes& routes) {
  routes.Post("/Comando", host::JsonAction<RelayCommandRequest, Response>(SendButtonCommand));
  routes.Post("/SwitchGetStatus",
              host::JsonAction<RelayStatusRequest, RelayStatusResponse>(
                  [](const RelayStatusRequest& request, RelayStatusResponse& response) {
                    RelayStatusQuery component(request.user_id, request.company);
                    component.SwitchGetStatus(request, response);
                  }));
}

}  // namespace varnek::devices
