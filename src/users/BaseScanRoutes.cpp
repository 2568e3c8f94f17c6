/*
 * Handles POST "/Scan1". The JSON body is read, and a request without a company gets a bare text
 * answer. Any other request gets status 1 with warning "OK" for the test barcode "00000", or a
 * message saying the data was received but not handled.
 */
#include "users/BaseScanRoutes.h"

#include "common/Request.h"
#include "common/Response.h"
#include "host/JsonRoutes.h"
#include "host/Routes.h"

namespace varnek::users {

namespace {
constexpr const char* kCompanyMissing = "Ditta mancante";
constexpr const char* kTestBarcode = "00000";
constexpr const char* kTestOk = "OK";
constexpr const char* kNotHandled = "Dato ricevuto ma non gestito";

void Scan1(const httplib::Request& http_request, httplib::Response& http_response) {
  const auto request = host::ReadBody<Scan1Request>(http_request);
  if (request.company.empty()) {
    // A bare text, yet under the route's JSON content type, as the app expects it.
    http_response.status = 200;
    // The header map allows duplicates, so any earlier Content-Type is removed before set_content
    // adds its own.
    http_response.headers.erase("Content-Type");
    http_response.set_content(kCompanyMissing, host::kContentTypeJson);
    return;
  }
  Response response(1);
  // Only the exact test barcode gets the warning; every other value, the empty one included, gets
  // the not-handled message.
  if (request.barcode == kTestBarcode)
    response.SetWarning(kTestOk);
  else
    response.message = kNotHandled;
  host::Render(http_response, response);
}
}  // namespace

void RegisterBaseScanRoutes(host::ControllerRoutes& routes) { routes.Post("/Scan1", Scan1); }

}  // namespace varnek::users
