#include "warehouse/StockCountRoutes.h"

#include "host/JsonRoutes.h"
#include "warehouse/RawCountRows.h"
#include "warehouse/StockCount.h"

namespace varnek::warehouse {

namespace {

// A counting handler bound to the environment.
template <class Resp, class Req>
auto With(const settings::Environment& environment, Resp (*handler)(const settings::Environment&, const Req&)) {
  return [&environment, handler](const Req& request) { return handler(environment, request); };
}

}  // namespace

void RegisterStockCountRoutes(host::ControllerRoutes& routes, const settings::Environment& environment) {
  constexpr host::OnFailure kStatusZero = host::OnFailure::kStatusZero;
  host::Post(routes, "/InputLocation", With(environment, ScanLocation), kStatusZero);
  host::Post(routes, "/ModifySessione", With(environment, SwitchSession), kStatusZero);
  host::Post(routes, "/InputArticolo", With(environment, ScanArticle), kStatusZero);
  host::Post(routes, "/ModifyQuantita", With(environment, CorrectQuantity), kStatusZero);
  host::Post(routes, "/GetGTIN", With(environment, ReadCountingCodeOf), kStatusZero);
  host::Post(routes, "/ModifyGTIN", With(environment, ChangeCountingCode), kStatusZero);
  host::Post(routes, "/InserisciSpeed2", With(environment, RecordRawCountRow), kStatusZero);
}

}  // namespace varnek::warehouse
