#include "users/UserRoutes.h"

#include "common/Request.h"
#include "common/Response.h"
#include "host/JsonRoutes.h"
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

host::Answer AcknowledgeScan(const Scan1Request& request) {
  if (request.company.empty()) {
    // A bare text, yet under the route's JSON content type, as the app expects it.
    return host::Answer{200, {}, host::kContentTypeJson, kCompanyMissing};
  }
  Response response(Outcome::kSuccess);
  if (request.barcode == kTestBarcode)
    response.SetWarning(kTestOk);
  else
    response.message = kNotHandled;
  return host::JsonAnswer(ToJson(response));
}

}  // namespace

void RegisterConnectionTestRoutes(host::ControllerRoutes& routes) {
  host::Get(
      routes, "/TestConnessioneZelvoQim", [] { return host::TextAnswer(kTestAnswer); }, host::kMediaText,
      host::RunPlace::kNone);
}

void RegisterUserRoutes(host::ControllerRoutes& routes, const settings::Environment& environment) {
  const settings::Environment& env = environment;
  host::Post(routes, "/login", [&env](const LoginRequest& request) { return LogIn(env, request); });
  host::Post(routes, "/ditte", [&env](const SessionRequest& request) { return ListCompanies(env, request); });
  host::Post(routes, "/settaDitta",
             [&env](const ChooseCompanyRequest& request) { return ChooseCompany(env, request); });
  host::Post(routes, "/qimDitta",
             [&env](const ButtonRequest& request) { return SwitchCompanyFromButton(env, request); });
  host::Post(routes, "/lingue", [&env](const ScreenTextsRequest& request) { return ReadScreenTexts(env, request); });
  host::Post(routes, "/pulsanti", [&env](const Request& request) { return ListButtons(env, request); });
}

// The scan is only acknowledged: it reads no database, so it never waits behind the routes that do.
void RegisterBaseScanRoutes(host::ControllerRoutes& routes) {
  host::Post(routes, "/Scan1", AcknowledgeScan, host::OnFailure::kErrorObject, host::RunPlace::kNone);
}

}  // namespace varnek::users
