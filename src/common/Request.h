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

// A plain barcode read, with the button that made it.
struct TBaseScan1Request : TRequest {
  std::string Barcode;
  std::string Pulsante;

  template <class V>
  void fields(V& v) {
    TRequest::fields(v);
    v("Barcode", Barcode);
    v("Pulsante", Pulsante);
  }
};

// A request about one button: "Pulsante" is its CONTROLLOCODICE in VARNEKCONTROL.
struct TPulsanteRequest : TRequest {
  std::string Pulsante;

  template <class V>
  void fields(V& v) {
    TRequest::fields(v);
    v("Pulsante", Pulsante);
  }
};

// The screen texts of a project and situation.
struct TLingueRequest : TRequest {
  int Progetto = 0;
  int Situazione = 0;

  template <class V>
  void fields(V& v) {
    TRequest::fields(v);
    v("Progetto", Progetto);
    v("Situazione", Situazione);
  }
};

}  // namespace varnek
