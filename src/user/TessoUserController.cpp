/*
 * Registers the user routes: login, the user's companies, the company choice, the company switch
 * from a button, the screen texts and the buttons. Each handler is wrapped in host::JsonAction,
 * which maps the JSON body onto the request type and the filled response back to JSON. The
 * handlers that need the parameter file build a new reader on each call.
 */
#include "user/TessoUserController.h"

#include "common/AppContext.h"
#include "config/BrixIni22.h"
#include "host/Action.h"
#include "host/Routes.h"
#include "user/KVBLingueSrv.h"
#include "user/Pulsanti.h"
#include "user/TessoUserLogin.h"

namespace varnek {

namespace {
// Built anew for each call; nothing is cached here between requests.
TBrixIni22 Ini() { return TBrixIni22(AppFolder(), kFileParametri); }
}  // namespace

void RegisterTessoUserRoutes(host::ControllerRoutes& routes) {
  routes.Post("/login", host::JsonAction<TTessoUserLoginRequest, TLoginResponse>(
                            [](const TTessoUserLoginRequest& request, TLoginResponse& response) {
                              const TUserLogin login = Ini().LoginTessoUser(request.Utente, request.Password);
                              // "1" only for a valid login; UserId and Ditta are copied whatever
                              // the outcome.
                              response.Status = login.Valido ? "1" : "0";
                              response.UserId = login.Id;
                              response.Ditta = login.Ditta;
                            }));
  routes.Post("/ditte", host::JsonAction<TSessione, TElencoDitteResponse>(
                            [](const TSessione& request, TElencoDitteResponse& response) {
                              response.Ditte = Ini().ElencoDitteUtente(request.UserId);
                              response.Status = "1";
                            }));
  routes.Post("/settaDitta", host::JsonAction<TSettaDittaRequest, TResponse>(
                                 [](const TSettaDittaRequest& request, TResponse& response) {
                                   // The status is the integer outcome of SettaDittaUtente,
                                   // written as text.
                                   response.Status =
                                       std::to_string(Ini().SettaDittaUtente(request.UtenteId, request.Ditta));
                                 }));
  // These two handlers are plain functions that already have the action's signature.
  routes.Post("/qimDitta", host::JsonAction<TPulsanteRequest, TResponse>(CambiaDittaDaPulsante));
  routes.Post("/lingue", host::JsonAction<TLingueRequest, TLingueComponentResponse>(
                             [](const TLingueRequest& request, TLingueComponentResponse& response) {
                               TKVBLingueSrv().Leggi(request, response);
                             }));
  routes.Post("/pulsanti", host::JsonAction<TRequest, TPulsantiResponse>(ElencoPulsanti));
}

}  // namespace varnek
