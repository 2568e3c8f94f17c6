#pragma once
#include "host/Routes.h"
#include "settings/Environment.h"

namespace varnek::documents {

// "/Dorani": POST "/GetDocumento" one document with its lines and subject, "/GetLinee" the numbering lines,
// "/GetTipiDoc" the document types of a line, "/GetDocumenti" a page of the documents a filter finds.
void RegisterDocumentRoutes(host::ControllerRoutes& controller, const settings::Environment& environment);

}  // namespace varnek::documents
