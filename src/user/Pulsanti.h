#pragma once
// The buttons of the app: the control rows of the user's situation in the company archive.
#include <memory>
#include <string>
#include <vector>

#include "common/Request.h"
#include "common/Response.h"

namespace varnek {

class Database;
class TBrixIni22;

// One button as the app draws it.
struct TPulsanteResponse {
  std::string ControlloCodice;
  int ControlloAttivo = 0;
  std::string ControlloEtichetta;
  std::string ControlloTipoFunzione;
  std::string ControlloColore;
  std::string TabellaRicerca;
  std::string CampoRicerca;
  std::string CampoRitorno;
  std::string PrefissoRitorno;
  int Viewer = 0;
  int TransfPexa = 0;
  int AbilitaScannerEsterno = 0;

  template <class V>
  void fields(V& v) {
    v("ControlloCodice", ControlloCodice);
    v("ControlloAttivo", ControlloAttivo);
    v("ControlloEtichetta", ControlloEtichetta);
    v("ControlloTipoFunzione", ControlloTipoFunzione);
    v("ControlloColore", ControlloColore);
    v("TabellaRicerca", TabellaRicerca);
    v("CampoRicerca", CampoRicerca);
    v("CampoRitorno", CampoRitorno);
    v("PrefissoRitorno", PrefissoRitorno);
    v("Viewer", Viewer);
    v("TransfPexa", TransfPexa);
    v("AbilitaScannerEsterno", AbilitaScannerEsterno);
  }
};

struct TPulsantiResponse : TResponse {
  std::vector<TPulsanteResponse> Pulsanti;

  template <class V>
  void fields(V& v) {
    TResponse::fields(v);
    v("Pulsanti", Pulsanti);
  }
};

// Every control row of the user's situation (inactive ones too), in the order the database returns them.
void ElencoPulsanti(const TRequest& request, TPulsantiResponse& response);

}  // namespace varnek
