/*
 * Registers the two relay routes. "/Comando" goes straight to ComandoPulsante, while
 * "/SwitchGetStatus" builds a TShellyComponent for each request from its user id and company, so
 * each request gets its own request context.
 */
#include "devices/ShellyController.h"

#include "devices/ShellyComponent.h"
#include "host/Action.h"
#include "host/Routes.h"

namespace varnek {

void RegisterShellyRoutes(host::ControllerRoutes& routes) {
  routes.Post("/Comando", host::JsonAction<TShellyRequest, TResponse>(ComandoPulsante));
  routes.Post("/SwitchGetStatus",
              host::JsonAction<TShellySwitchGetStatusRequest, TShellySwitchGetStatusResponse>(
                  [](const TShellySwitchGetStatusRequest& request, TShellySwitchGetStatusResponse& response) {
                    TShellyComponent component(request.UtenteId, request.Ditta);
                    component.SwitchGetStatus(request, response);
                  }));
}

}  // namespace varnek
