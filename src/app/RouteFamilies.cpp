/*
 * Builds the server's route table from a fixed list of controller class paths, each paired with
 * the callbacks of the route families mounted under it. The list is walked in order, so each
 * family adds its routes to its controller's ControllerRoutes, and the API description routes are
 * appended after all of them. Every family gets the environment. Those that call outside services
 * also get the shared http::Client, and two of them get callbacks that switch a relay on or off
 * through a RelayClient built on that client.
 */
#include "app/RouteFamilies.h"

#include <functional>
#include <vector>

#include "agenda/Agenda.h"
#include "agenda/AgendaRoutes.h"
#include "agenda/AgendaSettingsRoutes.h"
#include "devices/DeviceRoutes.h"
#include "devices/RelayClient.h"
#include "documents/DocumentRoutes.h"
#include "host/ApiDocument.h"
#include "photos/PhotoRoutes.h"
#include "production/ProductionRoutes.h"
#include "production/joborders/JobOrderRoutes.h"
#include "production/jobs/JobRoutes.h"
#include "users/UserRoutes.h"
#include "users/ViewerRoutes.h"
#include "warehouse/GoodsInRoutes.h"
#include "warehouse/StockCountRoutes.h"

namespace varnek::app {

namespace {

// A controller: its class path and the families that register routes below it, in their order (none yet for
// some).
struct Controller {
  // Path under which the table groups this controller's routes; only string literals are stored
  // here, so the pointer stays valid for the table's build.
  const char* class_path;
  // Each callback runs once, in vector order, against the same ControllerRoutes, so an earlier
  // family's routes precede a later one's under the same path.
  std::vector<std::function<void(host::ControllerRoutes&)>> families;
};

}  // namespace

// Building the vector registers nothing: it only holds closures, which the loop below runs.
host::RouteTable BuildRouteTable(const Services& services) {
  // The closures capture this reference and `services` by reference. They all run before the
  // function returns, but the relay callbacks handed on to the families keep `services`, which
  // therefore has to stay alive while the table serves.
  const settings::Environment& env = services.environment;
  using Routes = host::ControllerRoutes;
  // Fixed registration order: the first route that matches a request serves it.
  const std::vector<Controller> controllers = {
      {"/connessione", {[&](Routes& routes) { users::RegisterConnectionTestRoutes(routes, env); }}},
      {"/user", {[&](Routes& routes) { users::RegisterUserRoutes(routes, env); }}},
      {"/BaseScan", {[&](Routes& routes) { users::RegisterBaseScanRoutes(routes, env); }}},
      {"/BaseScan2Foto",
       {[&](Routes& routes) { photos::RegisterPhotoRoutes(routes, env, agenda::RegisterUploadedPhoto); },
        [&](Routes& routes) { agenda::RegisterAgendaSettingsRoutes(routes, env); }}},
      {"/QimData",
       {[&](Routes& routes) {
          // Data-input routes get a callback that, for a given relay URL, builds a fresh
          // RelayClient over the shared client and switches that relay off; nothing is kept
          // between calls.
          production::RegisterDataInputRoutes(routes, env, services.outside, [&services](const std::string& url) {
            devices::RelayClient(services.outside, url).SwitchOff();
          });
        },
        [&](Routes& routes) { production::RegisterJobAcquisitionRoutes(routes, env, services.outside); },
        [&](Routes& routes) { production::RegisterWorkCorrectionRoutes(routes, env); }}},
      {"/viewer", {[&](Routes& routes) { users::RegisterViewerRoutes(routes, env); }}},
      {"/QimAge", {[&](Routes& routes) { agenda::RegisterAgendaRoutes(routes, env); }}},
      {"/QimInventari", {[&](Routes& routes) { warehouse::RegisterStockCountRoutes(routes, env); }}},
      {"/QimIngressi", {[&](Routes& routes) { warehouse::RegisterGoodsInRoutes(routes, env, services.outside); }}},
      {"/QimPal", {[&](Routes& routes) { warehouse::RegisterPalletRoutes(routes, env); }}},
      {"/QimR", {[&](Routes& routes) {
         // Same shape as the data-input callback but switching the relay on; the job-order routes
         // choose when to call it and with which URL.
         production::RegisterJobOrderRoutes(routes, env, [&services](const std::string& relay_url) {
           devices::RelayClient(services.outside, relay_url).SwitchOn();
         });
       }}},
      {"/QimLabelOrdini",
       {[&](Routes& routes) { warehouse::RegisterOrderLabelRoutes(routes, env, services.outside); }}},
      {"/QimFile", {[&](Routes& routes) { production::RegisterMachineFileRoutes(routes, env, services.outside); }}},
      {"/QimEntry", {[&](Routes& routes) { agenda::RegisterEntryRoutes(routes, env); }}},
      {"/Shelly", {[&](Routes& routes) { devices::RegisterRelayRoutes(routes, env, services.outside); }}},
      {"/Dorani", {[&](Routes& routes) { documents::RegisterDocumentRoutes(routes, env); }}},
      {"/QimPresenze", {[&](Routes& routes) { devices::RegisterAttendanceRoutes(routes, env); }}},
  };
  host::RouteTable table;
  for (const Controller& controller : controllers) {
    // Controller() gives the registration handle for this class path; every family of the
    // controller registers through it.
    host::ControllerRoutes routes = table.Controller(controller.class_path);
    for (const auto& register_routes : controller.families) register_routes(routes);
  }
  // Added after every controller so the description covers them all; under first-match serving, a
  // controller route on the same path would take precedence.
  host::AddApiDescriptionRoutes(table);
  return table;
}

}  // namespace varnek::app
