/*
 * Registers the relay and attendance routes on a controller through FamilyRoutes, giving each
 * route its access mode and, for two of them, the kStatusZero failure channel.
 */
#include "devices/DeviceRoutes.h"

#include "devices/Attendance.h"
#include "devices/RelayButtons.h"
#include "request/FamilyRoutes.h"

namespace varnek::devices {

using request::Access;
using request::ArchiveWork;
using request::OnFailure;

void RegisterRelayRoutes(host::ControllerRoutes& controller, const settings::Environment& environment,
                         http::Client& relays) {
  request::FamilyRoutes routes(controller, environment);
  // Both relay lambdas capture relays by reference, so the client passed in must outlive the
  // controller's routes.
  routes.Post(
      "/Comando",
      [&relays](ArchiveWork& work, const RelayCommandRequest& request) {
        return SendButtonCommand(work, relays, request);
      },
      Access::kRead);
  routes.Post(
      "/SwitchGetStatus",
      [&relays](ArchiveWork& work, const RelayStatusRequest& request) {
        return ReadRelayStatus(work, relays, request);
      },
      Access::kRead, OnFailure::kStatusZero);
}

void RegisterAttendanceRoutes(host::ControllerRoutes& controller, const settings::Environment& environment) {
  request::FamilyRoutes routes(controller, environment);
  // Write access, because the badge scan adds readings to the scan log.
  routes.Post("/InputOperatore", RecordBadge, Access::kWrite, OnFailure::kStatusZero);
}

}  // namespace varnek::devices
