#pragma once
#include "host/Routes.h"
#include "production/joborders/JobOrders.h"
#include "settings/Environment.h"

namespace varnek::production {

// "/QimR": POST "/GetCommessa", "/GetMacchine", "/SetMacchinaLav" and "/ApriCatena", the job order screen.
// Machines' relays are switched on through `switch_on` (which must outlive the routes).
void RegisterJobOrderRoutes(host::ControllerRoutes& routes, const settings::Environment& environment,
                            RelaySwitchOn switch_on);

// "/QimData": POST "/RettLav/CheckCatena", "/RettLav/GetLavCommessa" and "/RettLav/SetMaccLav", the work
// correction of the four-reading chain.
void RegisterWorkCorrectionRoutes(host::ControllerRoutes& routes, const settings::Environment& environment);

}  // namespace varnek::production
