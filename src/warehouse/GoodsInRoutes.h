#pragma once
#include "host/Routes.h"
#include "host/http/Client.h"
#include "settings/Environment.h"

namespace varnek::warehouse {

// "/QimIngressi": supplier proposals and search, note numbers, finding or creating the incoming delivery note,
// and the labels of the note and of its parcels and pallets, printed through `print_service`.
void RegisterGoodsInRoutes(host::ControllerRoutes& controller, const settings::Environment& environment,
                           http::Client& print_service);

// "/QimLabelOrdini": a customer order's articles, and one article label printed through `print_service`.
void RegisterOrderLabelRoutes(host::ControllerRoutes& controller, const settings::Environment& environment,
                              http::Client& print_service);

// "/QimPal": a parcel or pallet by the code on its label, and the files attached to its delivery note.
void RegisterPalletRoutes(host::ControllerRoutes& controller, const settings::Environment& environment);

}  // namespace varnek::warehouse
