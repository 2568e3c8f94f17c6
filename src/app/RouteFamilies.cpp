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
  std::function<void(host::ControllerRoutes&, const settings::Environment&)> register_routes;
};

template <class Register>
auto WithoutEnvironment(Register register_routes) {
  return [register_routes](host::ControllerRoutes& routes, const settings::Environment&) { register_routes(routes); };
}

}  // namespace

host::RouteTable BuildRouteTable(const settings::Environment& environment) {
  // Fixed registration order: the first route that matches a request serves it.
  const std::vector<Controller> controllers = {
      {"/connessione", WithoutEnvironment(users::RegisterConnectionTestRoutes)},
      {"/user", users::RegisterUserRoutes},
      {"/BaseScan", WithoutEnvironment(users::RegisterBaseScanRoutes)},
      {"/BaseScan2Foto", nullptr},
      {"/QimData", nullptr},
      {"/viewer", users::RegisterViewerRoutes},
      {"/QimAge", nullptr},
      {"/QimInventari", nullptr},
      {"/QimIngressi", nullptr},
      {"/QimPal", nullptr},
      {"/QimR", nullptr},
      {"/QimLabelOrdini", nullptr},
      {"/QimFile", nullptr},
      {"/QimEntry", nullptr},
      {"/Shelly", devices::RegisterRelayRoutes},
      {"/Dorani", nullptr},
      {"/QimPresenze", devices::RegisterAttendanceRoutes},
  };
  host::RouteTable table;
  for (const Controller& controller : controllers) {
    if (!controller.register_routes) continue;
    host::ControllerRoutes routes = table.Controller(controller.class_path);
    controller.register_routes(routes, environment);
  }
  return table;
}

}  // namespace varnek::app
