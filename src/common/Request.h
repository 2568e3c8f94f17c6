#pragma once
#include <string>

namespace varnek {

// Base of the request bodies: every request names its user and company; the server keeps no login state.
struct Request {
  int user_id = 0;      // CODICE of UTENTI
  std::string company;  // the company, as section name of the user's parameters

  template <class V>
  void Fields(V& v) {
    v("UtenteId", user_id);
    v("Ditta", company);
  }
};

// A plain barcode read, with the button that made it.
struct Scan1Request : Request {
  std::string barcode;
  std::string button;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("Barcode", barcode);
    v("Pulsante", button);
  }
};

// A request about one button: "Pulsante" is its CONTROLLOCODICE in VARNEKCONTROL.
struct ButtonRequest : Request {
  std::string button;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("Pulsante", button);
  }
};

// The screen texts of a project and situation.
struct ScreenTextsRequest : Request {
  int project = 0;
  int situation = 0;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("Progetto", project);
    v("Situazione", situation);
  }
};

}  // namespace varnek
