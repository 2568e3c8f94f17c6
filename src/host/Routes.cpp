#include "host/Routes.h"

#include "common/TextUtils.h"
#include "devices/AttendanceRoutes.h"
#include "devices/RelayRoutes.h"
#include "users/BaseScanRoutes.h"
#include "users/ConnectionTestRoutes.h"
#include "users/UserRoutes.h"
#include "users/ViewerRoutes.h"

namespace varnek::host {

bool AcceptMatches(const std::string* accept, std::string_view produces) {
  if (accept == nullptr) return false;
  std::string_view text = *accept;
  if (text.find("*/*") != std::string_view::npos) return true;
  std::string_view first = text.substr(0, text.find(','));
  first = first.substr(0, first.find(';'));
  return SameText(TrimView(first), produces);
}

void ControllerRoutes::Add(const std::string& method, const std::string& method_path, const std::string& produces,
                           RouteHandler handler) {
  table_.Add(Route{controller_, class_path_, method_path, method, produces, std::move(handler)});
}

const Route* RouteTable::Match(std::string_view method, std::string_view path, const std::string* accept) const {
  for (const Route& route : routes_) {
    if (route.Method != method) continue;
    if (path.size() != route.ClassPath.size() + route.MethodPath.size()) continue;
    if (!SameText(path.substr(0, route.ClassPath.size()), route.ClassPath)) continue;
    if (!SameText(path.substr(route.ClassPath.size()), route.MethodPath)) continue;
    if (AcceptMatches(accept, route.Produces)) return &route;
  }
  return nullptr;
}

const std::vector<ControllerEntry>& Controllers() {
  // Fixed registration order. A family adds its routes by naming its registration function here.
  static const std::vector<ControllerEntry> controllers = {
      {"TConnessioneController", "/connessione", users::RegisterConnectionTestRoutes},
      {"TTessoUserController", "/user", users::RegisterUserRoutes},
      {"TBaseScanController", "/BaseScan", users::RegisterBaseScanRoutes},
      {"TBaseScan2FotoController", "/BaseScan2Foto", nullptr},
      {"TQimDataController", "/QimData", nullptr},
      {"TViewerController", "/viewer", users::RegisterViewerRoutes},
      {"TQimAgeController", "/QimAge", nullptr},
      {"TQimInventariController", "/QimInventari", nullptr},
      {"TQimIngressiController", "/QimIngressi", nullptr},
      {"TQimPalController", "/QimPal", nullptr},
      {"TQimRController", "/QimR", nullptr},
      {"TQimLabelOrdiniController", "/QimLabelOrdini", nullptr},
      {"TQimFileController", "/QimFile", nullptr},
      {"TQimEntryController", "/QimEntry", nullptr},
      {"TShellyController", "/Shelly", devices::RegisterRelayRoutes},
      {"TDoraniController", "/Dorani", nullptr},
      {"TQimPresenzeController", "/QimPresenze", devices::RegisterAttendanceRoutes},
  };
  return controllers;
}

RouteTable BuildRouteTable() {
  RouteTable table;
  for (const ControllerEntry& entry : Controllers()) {
    if (entry.Register == nullptr) continue;
    ControllerRoutes routes = table.Controller(entry.Name, entry.ClassPath);
    entry.Register(routes);
  }
  return table;
}

}  // namespace varnek::host
