/*
 * Binds the four document queries to POST paths, each with read-only access and with failures
 * reported through the kStatusZero channel.
 */
#include "documents/DocumentRoutes.h"

#include "documents/DocumentQueries.h"
#include "request/FamilyRoutes.h"

namespace varnek::documents {

using request::Access;
using request::OnFailure;

void RegisterDocumentRoutes(host::ControllerRoutes& controller, const settings::Environment& environment) {
  request::FamilyRoutes routes(controller, environment);
  // Each handler receives the request's ArchiveWork and its parsed request, and returns its
  // response type.
  routes.Post("/GetDocumento", ReadDocument, Access::kRead, OnFailure::kStatusZero);
  routes.Post("/GetLinee", ListNumberingLines, Access::kRead, OnFailure::kStatusZero);
  routes.Post("/GetTipiDoc", ListDocumentTypes, Access::kRead, OnFailure::kStatusZero);
  routes.Post("/GetDocumenti", SearchDocuments, Access::kRead, OnFailure::kStatusZero);
}

}  // namespace varnek::documents
