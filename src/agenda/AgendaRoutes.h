#pragma once
#include "host/Routes.h"
#include "settings/Environment.h"

namespace varnek::agenda {

// "/QimAge": "/GetConf", "/ListContatti", "/DownloadAllegato", "/Inserisci", "/RicercaEsatta/Cliente".
void RegisterAgendaRoutes(host::ControllerRoutes& routes, const settings::Environment& environment);

// "/QimEntry": "/Inserisci", "/Ricerca".
void RegisterEntryRoutes(host::ControllerRoutes& routes, const settings::Environment& environment);

}  // namespace varnek::agenda
