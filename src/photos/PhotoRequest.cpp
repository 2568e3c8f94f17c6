#include "photos/PhotoRequest.h"

#include <fmt/printf.h>

#include "common/Exceptions.h"

namespace varnek::photos {

namespace {
constexpr const char* kBadRequest = "Bad request: %s";
constexpr const char* kUserMissing = "\"Utente\" mancante o non valido";
constexpr const char* kCompanyMissing = "\"Ditta\" mancante o non valorizzato";
}  // namespace

void CheckEnvelope(const Request& request) {
  if (request.user_id == 0) throw OperationError(fmt::sprintf(kBadRequest, kUserMissing));
  if (request.company.empty()) throw OperationError(fmt::sprintf(kBadRequest, kCompanyMissing));
}

void ConnectPhotoRequest(request::RequestSetup& setup) {
  setup.ConnectUser();
  setup.ConnectArchive();
  setup.transaction();
}

}  // namespace varnek::photos
