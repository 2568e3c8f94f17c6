#pragma once
#include "host/Routes.h"
#include "host/http/Client.h"
#include "settings/Environment.h"

namespace varnek::production {

// Below "/QimData": POST "/AcqNuvik/FindLavori" lists the stored jobs of an order, POST "/AcqNuvik/ImportLavoro"
// hands one to the machine-side service named in ParametriVarnek.ini. The service is called through `outside`.
void RegisterJobAcquisitionRoutes(host::ControllerRoutes& routes, const settings::Environment& environment,
                                  http::Client& outside);

// "/QimFile": POST "/InputOrdC", "/GetMacchine", "/GetFiles", "/ToSrv", "/FromSrv": an order, the machines, the
// files fetched for an order and machine, and the transfers from and to a machine's own service.
void RegisterMachineFileRoutes(host::ControllerRoutes& routes, const settings::Environment& environment,
                               http::Client& outside);

}  // namespace varnek::production
