#pragma once
#include <string>

namespace varnek {

// Base of the request bodies: every request names its user and company; the server keeps no login state.
struct TRequest {
  int UtenteId = 0;   // CODICE of UTENTI
  std::string Ditta;  // the company, as section name of the user's parameters

  template <class V>
  void fields(V& v) {
    v("UtenteId", UtenteId);
    v("Ditta", Ditta);
  }
};

}  // namespace varnek
