#pragma once

namespace varnek::host {
class ControllerRoutes;
}  // namespace varnek::host

namespace varnek::host {
}

namespace varnek::users {

// TBaseScanController ("/BaseScan"): acknowledges a plain barcode read that no function handles.
void RegisterBaseScanRoutes(host::ControllerRoutes& routes);

}  // namespace varnek::users
