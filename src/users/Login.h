#pragma once
// Login and company selection: the requests and answers of the "/user" routes that log in, list the user's
// companies and record the chosen one, and the company switch made from a button.
#include <string>
#include <vector>

#include "common/Request.h"
#include "common/Response.h"

namespace varnek::users {

struct LoginRequest {
  std::string user;
  std::string password;

  template <class V>
  void Fields(V& v) {
    v("Utente", user);
    v("Password", password);
  }
};

struct LoginResponse : Response {
  int user_id = 0;
  std::string company;

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("UserId", user_id);
    v("Ditta", company);
  }
};

// The app's session as it sends it to "/user/ditte"; only user_id is used.
struct SessionRequest {
  int user_id = 0;
  std::string user;
  std::string password;
  std::string company;

  template <class V>
  void Fields(V& v) {
    v("UserId", user_id);
    v("Utente", user);
    v("Password", password);
    v("Ditta", company);
  }
};

struct CompanyListResponse : Response {
  std::vector<std::string> companies;

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("Ditte", companies);
  }
};

struct ChooseCompanyRequest {
  int user_id = 0;
  std::string company;

  template <class V>
  void Fields(V& v) {
    v("UtenteId", user_id);
    v("Ditta", company);
  }
};

// Switches the user to the company configured on a button (IMAGEPATH of its active control row).
// "Status": "-3" label empty, "-4" no company on the button, "-5" company not among the user's,
// "-6" its archive file missing; otherwise the outcome of StoreChosenCompany with the company as "Messaggio".
// A missing "Archivio" for the request's company, or an unreachable archive, fails (HTTP 500).
void SwitchCompanyFromButton(const ButtonRequest& request, Response& response);

}  // namespace varnek::users
