#include "users/UserRoutes.h"

#include "common/Request.h"
#include "common/Response.h"
#include "request/FamilyRoutes.h"
#include "users/Buttons.h"
#include "users/Login.h"
#include "users/ScreenTexts.h"

namespace varnek::users {

namespace {

constexpr const char* kTestAnswer = "ZelvoQimRestDemo01";
constexpr const char* kCompanyMissing = "Ditta mancante";
constexpr const char* kTestBarcode = "00000";
constexpr const char* kTestOk = "OK";
constexpr const char* kNotHandled = "Dato ricevuto ma non gestito";

host::Answer AcknowledgeScan(request::ArchiveWork&, const Scan1Request& request) {
  if (request.company.empty()) {
    // A bare text, yet under the route's JSON content type, as the app expects it.
    return host::Answer{200, {}, host::kContentTypeJson, kCompanyMissing};
  }
  Response response(Outcome::kSuccess);
  if (request.barcode == kTestBarcode)
    response.SetWarning(kTestOk);
  else
    response.message = kNotHandled;
  return host::ObjectAnswer(response);
}

}  // namespace

using request::Access;
using request::OnFailure;

// Each route works directly on the databases the settings file names.
void RegisterUserRoutes(host::ControllerRoutes& controller, const settings::Environment& environment) {
  request::FamilyRoutes routes(controller, environment);
  routes.Post("/login", LogIn, Access::kRead);
  routes.Post("/ditte", ListCompanies, Access::kRead);
  routes.Post("/settaDitta", ChooseCompany, Access::kWrite);
  routes.Post("/qimDitta", SwitchCompanyFromButton, Access::kWrite);
  routes.Post("/lingue", ReadScreenTexts, Access::kRead);
  routes.Post("/pulsanti", ListButtons, Access::kRead);
}

void RegisterConnectionTestRoutes(host::ControllerRoutes& controller, const settings::Environment& environment) {
  request::FamilyRoutes routes(controller, environment);
  routes.Get(
      "/TestConnessioneZelvoQim", [](request::ArchiveWork&) { return host::TextAnswer(kTestAnswer); }, Access::kNone,
      host::kMediaText);
}

// The scan is only acknowledged: it reads no database, so it never waits behind the routes that do.
void RegisterBaseScanRoutes(host::ControllerRoutes& controller, const settings::Environment& environment) {
  request::FamilyRoutes routes(controller, environment);
  routes.Post("/Scan1", AcknowledgeScan, Access::kNone);
}

}  // namespace varnek::users
