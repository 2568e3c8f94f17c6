#include "users/UserRoutes.h"

#include "common/OperatorNotice.h"
#include "settings/UserDirectory.h"
#include "host/JsonRoutes.h"
#include "host/Routes.h"
#include "users/ScreenTexts.h"
#include "users/Buttons.h"
#include "users/Login.h"

namespace varnek::users {

namespace {
settings::UserDirectory Directory() { return settings::UserDirectory(AppFolder(), kSettingsFileName); }
}  // namespace

void RegisterUserRoutes(host::ControllerRoutes& routes) {
  routes.Post("/login", host::JsonAction<LoginRequest, LoginResponse>(
                            [](const LoginRequest& request, LoginResponse& response) {
                              const settings::LoginOutcome login = Directory().Login(request.user, request.password);
                              response.status = login.valid ? "1" : "0";
                              response.user_id = login.id;
                              response.company = login.company;
                            }));
  routes.Post("/ditte", host::JsonAction<SessionRequest, CompanyListResponse>(
                            [](const SessionRequest& request, CompanyListResponse& response) {
                              response.companies = Directory().UserCompanies(request.user_id);
                              response.status = "1";
                            }));
  routes.Post("/settaDitta", host::JsonAction<ChooseCompanyRequest, Response>(
                                 [](const ChooseCompanyRequest& request, Response& response) {
                                   response.status =
                                       std::to_string(Directory().StoreChosenCompany(request.user_id, request.company));
                                 }));
  routes.Post("/qimDitta", host::JsonAction<ButtonRequest, Response>(SwitchCompanyFromButton));
  routes.Post("/lingue", host::JsonAction<ScreenTextsRequest, ScreenTextsResponse>(
                             [](const ScreenTextsRequest& request, ScreenTextsResponse& response) {
                               ScreenTexts().Read(request, response);
                             }));
  routes.Post("/pulsanti", host::JsonAction<Request, ButtonsResponse>(ListButtons));
}

}  // namespace varnek::users
