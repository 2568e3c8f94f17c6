#include "devices/QimPresenzeController.h"

#include "devices/QimPresenzeComponent.h"
#include "host/Action.h"
#include "host/Routes.h"

namespace varnek {

// Registers POST "/InputOperatore" as a JSON action. Each request gets a new component built from
// its UtenteId and Ditta, so the request context lives only for that call.
void RegisterQimPresenzeRoutes(host::ControllerRoutes& routes) {
  routes.Post("/InputOperatore",
              host::JsonAction<TQimPresenzeInputOperatoreRequest, TQimPresenzeInputOperatoreResponse>(
                  [](const TQimPresenzeInputOperatoreRequest& request, TQimPresenzeInputOperatoreResponse& response) {
                    TQimPresenzeComponent component(request.UtenteId, request.Ditta);
                    component.InputOperatore(request, response);
                  }));
}

}  // namespace varnek
