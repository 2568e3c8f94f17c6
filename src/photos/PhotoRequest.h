#pragma once
// The start every photo operation shares: the envelope check, then the user, the company archive and the
// request's transaction.
#include <string>

#include "common/Request.h"
#include "request/ButtonConfig.h"
#include "request/RequestSetup.h"
#include "settings/Environment.h"

namespace varnek::photos {

// "Bad request: \"Utente\" mancante o non valido" / "Bad request: \"Ditta\" mancante o non valorizzato".
void CheckEnvelope(const Request& request);

// Connects the user and the archive and starts the request's snapshot transaction.
void ConnectPhotoRequest(request::RequestSetup& setup);

// The control row of the button a photo is taken with, in the user's situation; null without a situation or
// without a button code. Fails when the button has no row.
const request::ButtonConfig* FindPhotoButton(request::RequestSetup& setup, const std::string& button_code,
                                             request::ButtonConfig& to);

// The root folder of photos whose button names none.
std::string DefaultPhotoRoot(const settings::Environment& environment);

}  // namespace varnek::photos
