/*
 * Registers POST /Scan1 and answers scans read from the JSON body. A missing company gets a bare
 * text, the test barcode gets an "OK" warning, and any other barcode gets a message that the data
 * was received but not handled.
 */
#include "user/BaseScanController.h"

#include "common/Request.h"
#include "common/Response.h"
#include "host/Action.h"
#include "host/Routes.h"

namespace varnek {

namespace {
constexpr const char* kDittaMancante = "Ditta mancante";
constexpr const char* kBarcodeProva = "00000";
constexpr const char* kProvaOk = "OK";
constexpr const char* kNonGestito = "Dato ricevuto ma non gestito";

void Scan1(const httplib::Request& httpRequest, httplib::Response& httpResponse) {
  const auto request = host::ReadBody<TBaseScan1Request>(httpRequest);
  if (request.Ditta.empty()) {
    // A bare text, yet under the route's JSON content type, as the app expects it.
    httpResponse.status = 200;
    // Removing an existing Content-Type first leaves the one set with the content as the only one.
    httpResponse.headers.erase("Content-Type");
    httpResponse.set_content(kDittaMancante, host::kContentTypeJson);
    return;
  }
  TResponse response(1);
  // Both answers are built from a TResponse constructed with 1; only the test barcode turns into a
  // warning.
  if (request.Barcode == kBarcodeProva)
    response.SetWarning(kProvaOk);
  else
    response.Messaggio = kNonGestito;
  host::Render(httpResponse, response);
}
}  // namespace

void RegisterBaseScanRoutes(host::ControllerRoutes& routes) { routes.Post("/Scan1", Scan1); }

}  // namespace varnek
