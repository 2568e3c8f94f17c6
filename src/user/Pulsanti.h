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

// The user's situation code as the user routes read it: INFO2, 1 when empty, not a number or 0.
int CodiceSituazioneTessoUser(const TBrixIni22& ini, int utenteId);

// The archive of the user's company for the routes without a request set-up. A user without "Archivio" for
// the company fails with the set-up's message; an archive that cannot be opened fails at the first statement.
std::unique_ptr<Database> ApriArchivioPulsanti(int utenteId, const std::string& ditta);

// Every control row of the user's situation (inactive ones too), in the order the database returns them.
void ElencoPulsanti(const TRequest& request, TPulsantiResponse& response);

}  // namespace varnek
