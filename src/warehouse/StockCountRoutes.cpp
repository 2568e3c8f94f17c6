/*
 * Binds the stock-counting operations declared in StockCount.h, plus the raw count-row recorder,
 * to their POST paths under one route family. Every route answers a failure with status "0", and
 * only the counting-code read runs with read access; the others run with write access.
 */
#include "warehouse/StockCountRoutes.h"

#include "request/FamilyRoutes.h"
#include "warehouse/RawCountRows.h"
#include "warehouse/StockCount.h"

namespace varnek::warehouse {

using request::Access;
using request::OnFailure;

void RegisterStockCountRoutes(host::ControllerRoutes& controller, const settings::Environment& environment) {
  request::FamilyRoutes routes(controller, environment);
  routes.Post("/InputLocation", ScanLocation, Access::kWrite, OnFailure::kStatusZero);
  routes.Post("/ModifySessione", SwitchSession, Access::kWrite, OnFailure::kStatusZero);
  routes.Post("/InputArticolo", ScanArticle, Access::kWrite, OnFailure::kStatusZero);
  routes.Post("/ModifyQuantita", CorrectQuantity, Access::kWrite, OnFailure::kStatusZero);
  routes.Post("/GetGTIN", ReadCountingCodeOf, Access::kRead, OnFailure::kStatusZero);
  routes.Post("/ModifyGTIN", ChangeCountingCode, Access::kWrite, OnFailure::kStatusZero);
  routes.Post("/InserisciSpeed2", RecordRawCountRow, Access::kWrite, OnFailure::kStatusZero);
}

}  // namespace varnek::warehouse
