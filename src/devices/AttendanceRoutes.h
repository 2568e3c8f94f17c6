#pragma once

namespace varnek::host {
class ControllerRoutes;
}  // namespace varnek::host

namespace varnek::host {
}

namespace varnek::devices {

// TQimPresenzeController: POST "/QimPresenze/InputOperatore" records the start or the end of an operator's shift.
void RegisterAttendanceRoutes(host::ControllerRoutes& routes);

}  // namespace varnek::devices
