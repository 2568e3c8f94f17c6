#include "documents/DocumentRoutes.h"

#include "documents/DocumentQueries.h"
#include "host/JsonRoutes.h"

namespace varnek::documents {

void RegisterDocumentRoutes(host::ControllerRoutes& routes, const settings::Environment& environment) {
  const settings::Environment& env = environment;
  constexpr host::OnFailure kStatusZero = host::OnFailure::kStatusZero;
  host::Post(
      routes, "/GetDocumento", [&env](const DocumentRequest& request) { return ReadDocument(env, request); },
      kStatusZero);
  host::Post(
      routes, "/GetLinee", [&env](const NumberingLinesRequest& request) { return ListNumberingLines(env, request); },
      kStatusZero);
  host::Post(
      routes, "/GetTipiDoc", [&env](const DocumentTypesRequest& request) { return ListDocumentTypes(env, request); },
      kStatusZero);
  host::Post(
      routes, "/GetDocumenti", [&env](const DocumentSearchRequest& request) { return SearchDocuments(env, request); },
      kStatusZero);
}

}  // namespace varnek::documents
