#pragma once
#include "host/Routes.h"
#include "settings/Environment.h"

namespace varnek::warehouse {

// "/QimInventari": stock counting. POST "/InputLocation", "/ModifySessione", "/InputArticolo",
// "/ModifyQuantita", "/GetGTIN", "/ModifyGTIN" and "/InserisciSpeed2". A failure is answered with status "0"
// and its message.
void RegisterStockCountRoutes(host::ControllerRoutes& controller, const settings::Environment& environment);

}  // namespace varnek::warehouse
