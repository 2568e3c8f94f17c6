#pragma once
// Login and company selection: the requests and answers of the "/user" routes that log in, list the user's
// companies and record the chosen one, and the company switch made from a button.
#include <string>
#include <vector>

#include "common/Request.h"
#include "common/Response.h"

namespace varnek {

struct TTessoUserLoginRequest {
  std::string Utente;
  std::string Password;

  template <class V>
  void fields(V& v) {
    v("Utente", Utente);
    v("Password", Password);
  }
};

struct TLoginResponse : TResponse {
  int UserId = 0;
  std::string Ditta;

  template <class V>
  void fields(V& v) {
    TResponse::fields(v);
    v("UserId", UserId);
    v("Ditta", Ditta);
  }
};

// The app's session as it sends it to "/user/ditte"; only UserId is used.
struct TSessione {
  int UserId = 0;
  std::string Utente;
  std::string Password;
  std::string Ditta;

  template <class V>
  void fields(V& v) {
    v("UserId", UserId);
    v("Utente", Utente);
    v("Password", Password);
    v("Ditta", Ditta);
  }
};

struct TElencoDitteResponse : TResponse {
  std::vector<std::string> Ditte;

  template <class V>
  void fields(V& v) {
    TResponse::fields(v);
    v("Ditte", Ditte);
  }
};

struct TSettaDittaRequest {
  int UtenteId = 0;
  std::string Ditta;

  template <class V>
  void fields(V& v) {
    v("UtenteId", UtenteId);
    v("Ditta", Ditta);
  }
};

// Switches the user to the company configured on a button (IMAGEPATH of its active control row).
// "Status": "-3" label empty, "-4" no company on the button, "-5" company not among the user's,
// "-6" its archive file missing; otherwise the outcome of SettaDittaUtente with the company as "Messaggio".
// A missing "Archivio" for the request's company, or an unreachable archive, fails (HTTP 500).
void CambiaDittaDaPulsante(const TPulsanteRequest& request, TResponse& response);

}  // namespace varnek
