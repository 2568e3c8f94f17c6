#include "app/RouteFamilies.h"

#include <functional>
#include <vector>

#include "agenda/AgendaRoutes.h"
#include "devices/DeviceRoutes.h"
#include "photos/PhotoRoutes.h"
#include "users/UserRoutes.h"
#include "users/ViewerRoutes.h"

namespace varnek::app {

namespace {

// A controller: its class path and the families that register routes below it, in their order (none yet for
// some).
struct Controller {
  const char* class_path;
  std::vector<std::function<void(host::ControllerRoutes&)>> families;
};

}  // namespace

host::RouteTable BuildRouteTable(const Services& services) {
  const settings::Environment& env = services.environment;
  using Routes = host::ControllerRoutes;
  // Fixed registration order: the first route that matches a request serves it.
  const std::vector<Controller> controllers = {
      {"/connessione", {users::RegisterConnectionTestRoutes}},
      {"/user", {[&](Routes& routes) { users::RegisterUserRoutes(routes, env); }}},
      {"/BaseScan", {users::RegisterBaseScanRoutes}},
      {"/BaseScan2Foto", {[&](Routes& routes) { photos::RegisterPhotoRoutes(routes, env); }}},
      {"/QimData", {}},
      {"/viewer", {[&](Routes& routes) { users::RegisterViewerRoutes(routes, env); }}},
      {"/QimAge", {[&](Routes& routes) { agenda::RegisterAgendaRoutes(routes, env); }}},
      {"/QimInventari", {}},
      {"/QimIngressi", {}},
      {"/QimPal", {}},
      {"/QimR", {}},
      {"/QimLabelOrdini", {}},
      {"/QimFile", {}},
      {"/QimEntry", {[&](Routes& routes) { agenda::RegisterEntryRoutes(routes, env); }}},
      {"/Shelly", {[&](Routes& routes) { devices::RegisterRelayRoutes(routes, env, services.outside); }}},
      {"/Dorani", {}},
      {"/QimPresenze", {[&](Routes& routes) { devices::RegisterAttendanceRoutes(routes, env); }}},
  };
  host::RouteTable table;
  for (const Controller& controller : controllers) {
    host::ControllerRoutes routes = table.Controller(controller.class_path);
    for (const auto& register_routes : controller.families) register_routes(routes);
  }
  return table;
}

}  // namespace varnek::app
