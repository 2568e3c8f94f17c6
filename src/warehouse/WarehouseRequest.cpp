#include "warehouse/WarehouseRequest.h"

namespace varnek::warehouse {

WarehouseRequest::WarehouseRequest(const settings::Environment& environment, const Request& request)
    : setup_(environment, request.user_id, request.company) {
  setup_.ConnectUser();
  setup_.ConnectArchive();
}

WarehouseRequest::~WarehouseRequest() {
  try {
    setup_.Rollback();
  } catch (...) {  // the connection is closed next, which ends the transaction all the same
  }
}

}  // namespace varnek::warehouse
