#pragma once
#include "host/Routes.h"
#include "host/http/Client.h"
#include "production/chains/ChainLists.h"
#include "request/ArchiveWork.h"
#include "settings/Environment.h"

namespace varnek::production {

// How the production data routes word a company archive that does not open.
inline constexpr request::ConnectionTexts kProductionConnectionTexts{request::ConnectionTexts::kUserDatabaseFailed,
                                                                     "Fallita connessione DB Velmoran: "};

// "/QimData": POST "/InputDato" (a scanned reading), "/InputNote" and "/OutputNote" (the note on the operator's
// latest reading), "/GetImpostazioni" and "/SetImpostazioni" (his data-input settings), "/Chiusura/GetCateneAperte"
// and "/Chiusura/ChiudiCatena" (closing a chain from the list of open ones), "/Riapertura/GetCateneChiuse" and
// "/Riapertura/ApriCatena" (opening a closed chain again). Machines are switched off through `switch_off`; the
// job export of the data input reaches the machines' services through `outside`.
void RegisterDataInputRoutes(host::ControllerRoutes& routes, const settings::Environment& environment,
                             http::Client& outside, RelaySwitchOff switch_off);

}  // namespace varnek::production
