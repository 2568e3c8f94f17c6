#include "agenda/AgendaRoutes.h"

#include "agenda/AgendaApp.h"
#include "agenda/EntryRecords.h"
#include "host/JsonRoutes.h"

namespace varnek::agenda {

void RegisterAgendaRoutes(host::ControllerRoutes& routes, const settings::Environment& environment) {
  const settings::Environment& env = environment;
  constexpr host::OnFailure kStatusZero = host::OnFailure::kStatusZero;
  host::Post(
      routes, "/GetConf", [&env](const Request& request) { return LoadAgendaConfiguration(env, request); },
      kStatusZero);
  host::Post(
      routes, "/ListContatti", [&env](const ContactListRequest& request) { return ListContacts(env, request); },
      kStatusZero);
  host::Post(
      routes, "/DownloadAllegato",
      [&env](const AttachmentRequest& request) { return DownloadAttachment(env, request); }, kStatusZero);
  host::Post(
      routes, "/Inserisci", [&env](const NewContactRequest& request) { return InsertContact(env, request); },
      kStatusZero);
  host::Post(
      routes, "/RicercaEsatta/Cliente", [&env](const CustomerRequest& request) { return FindCustomer(env, request); },
      kStatusZero);
}

// A failure the routes do not answer with a status code of their own is answered with the error object.
void RegisterEntryRoutes(host::ControllerRoutes& routes, const settings::Environment& environment) {
  const settings::Environment& env = environment;
  host::Post(routes, "/Inserisci", [&env](const NewEntryRequest& request) { return InsertEntry(env, request); });
  host::Post(routes, "/Ricerca", [&env](const EntrySearchRequest& request) { return SearchEntries(env, request); });
}

}  // namespace varnek::agenda
