#pragma once

namespace varnek::host {
class ControllerRoutes;
}

namespace varnek {

// TQimPresenzeController: POST "/QimPresenze/InputOperatore" records the start or the end of an operator's shift.
void RegisterAttendanceRoutes(host::ControllerRoutes& routes);

}  // namespace varnek
