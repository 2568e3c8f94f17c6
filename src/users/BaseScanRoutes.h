#pragma once

namespace varnek::host {
class ControllerRoutes;
}

namespace varnek {

// TBaseScanController ("/BaseScan"): acknowledges a plain barcode read that no function handles.
void RegisterBaseScanRoutes(host::ControllerRoutes& routes);

}  // namespace varnek
