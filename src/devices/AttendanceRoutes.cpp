/*
 * Registers POST "/InputOperatore" as a JSON action: each request builds a component from its user
 * id and company and hands it the decoded request and the response to fill.
 */
#include "devices/AttendanceRoutes.h"

#include "devices/Attendance.h"
#include "host/JsonRoutes.h"
#include "host/Routes.h"

namespace varnek::devices {

void RegisterAttendanceRoutes(host::ControllerRoutes& routes) {
  routes.Post("/InputOperatore",
              host::JsonAction<BadgeScanRequest, BadgeScanResponse>(
                  [](const BadgeScanRequest& request, BadgeScanResponse& response) {
                    Attendance component(request.user_id, request.company);
                    component.RecordBadge(request, response);
                  }));
}

}  // namespace varnek::devices
