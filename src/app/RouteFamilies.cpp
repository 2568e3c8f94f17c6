#include "app/RouteFamilies.h"

#include <functional>
#include <vector>

#include "devices/DeviceRoutes.h"
#include "users/UserRoutes.h"
#include "users/ViewerRoutes.h"

namespace varnek::app {

namespace {

// A controller: its class path and how its family registers routes below it (none yet for some).
struct Controller {
  const char* class_path;
  std::function<void(host::ControllerRoutes&)> register_routes;
};

}  // namespace

host::RouteTable BuildRouteTable(const Services& services) {
  const settings::Environment& env = services.environment;
  using Routes = host::ControllerRoutes;
  // Fixed registration order: the first route that matches a request serves it.
  const std::vector<Controller> controllers = {
      {"/connessione", users::RegisterConnectionTestRoutes},
      {"/user", [&](Routes& routes) { users::RegisterUserRoutes(routes, env); }},
      {"/BaseScan", users::RegisterBaseScanRoutes},
      {"/BaseScan2Foto", nullptr},
      {"/QimData", nullptr},
      {"/viewer", [&](Routes& routes) { users::RegisterViewerRoutes(routes, env); }},
      {"/QimAge", nullptr},
      {"/QimInventari", nullptr},
      {"/QimIngressi", nullptr},
      {"/QimPal", nullptr},
      {"/QimR", nullptr},
      {"/QimLabelOrdini", nullptr},
      {"/QimFile", nullptr},
      {"/QimEntry", nullptr},
      {"/Shelly", [&](Routes& routes) { devices::RegisterRelayRoutes(routes, env, services.outside); }},
      {"/Dorani", nullptr},
      {"/QimPresenze", [&](Routes& routes) { devices::RegisterAttendanceRoutes(routes, env); }},
  };
  host::RouteTable table;
  for (const Controller& controller : controllers) {
    if (!controller.register_routes) continue;
    host::ControllerRoutes routes = table.Controller(controller.class_path);
    controller.register_routes(routes);
  }
  return table;
}

}  // namespace varnek::app
