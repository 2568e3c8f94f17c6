#pragma once
// The start every photo operation shares: the envelope check, then the user, the company archive and the
// request's transaction.
#include "common/Request.h"
#include "request/RequestSetup.h"

namespace varnek::photos {

// "Bad request: \"Utente\" mancante o non valido" / "Bad request: \"Ditta\" mancante o non valorizzato".
void CheckEnvelope(const Request& request);

// Connects the user and the archive and starts the request's snapshot transaction.
void ConnectPhotoRequest(request::RequestSetup& setup);

}  // namespace varnek::photos
