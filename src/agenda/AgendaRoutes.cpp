#include "agenda/AgendaRoutes.h"

#include "agenda/AgendaApp.h"
#include "agenda/EntryRecords.h"
#include "request/FamilyRoutes.h"

namespace varnek::agenda {

using request::Access;
using request::OnFailure;

void RegisterAgendaRoutes(host::ControllerRoutes& controller, const settings::Environment& environment) {
  request::FamilyRoutes routes(controller, environment);
  routes.Post("/GetConf", LoadAgendaConfiguration, Access::kRead, OnFailure::kStatusZero);
  routes.Post("/ListContatti", ListContacts, Access::kRead, OnFailure::kStatusZero);
  routes.Post("/DownloadAllegato", DownloadAttachment, Access::kRead, OnFailure::kStatusZero);
  routes.Post("/Inserisci", InsertContact, Access::kWrite, OnFailure::kStatusZero);
  routes.Post("/RicercaEsatta/Cliente", FindCustomer, Access::kRead, OnFailure::kStatusZero);
}

// A failure the routes do not answer with a status code of their own is answered with the error object.
void RegisterEntryRoutes(host::ControllerRoutes& controller, const settings::Environment& environment) {
  request::FamilyRoutes routes(controller, environment);
  routes.Post("/Inserisci", InsertEntry, Access::kWrite);
  routes.Post("/Ricerca", SearchEntries, Access::kRead);
}

}  // namespace varnek::agenda
