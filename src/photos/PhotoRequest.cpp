/*
 * Shared first steps of the photo operations: the envelope check, the connection order and the
 * lookup of the button's control row.
 */
#include "photos/PhotoRequest.h"

#include <fmt/printf.h>

#include "common/Exceptions.h"

namespace varnek::photos {

namespace {
constexpr const char* kBadRequest = "Bad request: %s";
constexpr const char* kUserMissing = "\"Utente\" mancante o non valido";
constexpr const char* kCompanyMissing = "\"Ditta\" mancante o non valorizzato";
constexpr const char* kButtonNotFound =
    "VARNEKCONTROL.CONTROLLOCODICE %s non trovato in archivio (codice situazione %d)";
constexpr const char* kDefaultRootFolder = "scan";
}  // namespace

void CheckEnvelope(const Request& request) {
  if (request.user_id == 0) throw OperationError(fmt::sprintf(kBadRequest, kUserMissing));
  if (request.company.empty()) throw OperationError(fmt::sprintf(kBadRequest, kCompanyMissing));
}

void ConnectPhotoRequest(request::RequestSetup& setup) {
  setup.ConnectUser();
  setup.ConnectArchive();
  // Called only so that the transaction exists before any work starts; its result is discarded.
  setup.transaction();
}

const request::ButtonConfig* FindPhotoButton(request::RequestSetup& setup, const std::string& button_code,
                                             request::ButtonConfig& to) {
  // A situation code of 0 means the user has no situation, so no button is looked up.
  const int situation = setup.UserSituationCode(false);
  if (situation == 0 || button_code.empty()) return nullptr;
  // A code that is given but missing from the situation's rows is an error, not a null.
  if (!setup.FindButton(situation, button_code, to))
    throw OperationError(fmt::sprintf(kButtonNotFound, button_code, situation));
  return &to;
}

std::string DefaultPhotoRoot(const settings::Environment& environment) {
  // The folder name is appended without a separator: for example, folder "/data/" gives
  // "/data/scan".
  return environment.folder + kDefaultRootFolder;
}

}  // namespace varnek::photos
