#pragma once
#include "common/Request.h"
#include "request/RequestSetup.h"
#include "settings/Environment.h"

namespace varnek::warehouse {

// The set-up of a warehouse request: its user and the company archive, connected. The request's transaction ends
// rolled back unless the work committed it: most of these routes only read.
class WarehouseRequest {
 public:
  WarehouseRequest(const settings::Environment& environment, const Request& request);
  ~WarehouseRequest();
  WarehouseRequest(const WarehouseRequest&) = delete;
  WarehouseRequest& operator=(const WarehouseRequest&) = delete;

  request::RequestSetup& setup() { return setup_; }

 private:
  request::RequestSetup setup_;
};

}  // namespace varnek::warehouse
