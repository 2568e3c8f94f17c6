#pragma once
// Login and company selection: the requests and answers of the "/user" routes that log in, list the user's
// companies and record the chosen one, and the company switch made from a button.
#include <string>
#include <vector>

#include "common/Request.h"
#include "common/Response.h"
#include "request/ArchiveWork.h"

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

// The user whose name (without regard to case) and password match: "Status" "1" with the user's code and last
// company when exactly one user matched, "0" otherwise.
LoginResponse LogIn(request::ArchiveWork& work, const LoginRequest& request);

// The user's companies, without the inactive ones.
CompanyListResponse ListCompanies(request::ArchiveWork& work, const SessionRequest& request);

// Records the company the user chose; "Status" is the outcome (see settings::CompanyChoice).
Response ChooseCompany(request::ArchiveWork& work, const ChooseCompanyRequest& request);

// Why a button cannot switch the user's company.
enum class SwitchRefusal {
  kEmptyLabel = -3,
  kNoCompanyOnButton = -4,
  kCompanyNotOfUser = -5,
  kArchiveMissing = -6,
};

// Switches the user to the company configured on a button (IMAGEPATH of its active control row). Refused with
// a SwitchRefusal code; otherwise "Status" is the outcome of recording the company and "Messaggio" the company.
// A missing "Archivio" for the request's company, or an unreachable archive, fails (HTTP 500).
Response SwitchCompanyFromButton(request::ArchiveWork& work, const ButtonRequest& request);

}  // namespace varnek::users
