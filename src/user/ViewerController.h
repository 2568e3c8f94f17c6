#pragma once
#include <cstdint>
#include <string>

#include "common/Request.h"

namespace varnek::host {
class ControllerRoutes;
}

namespace varnek {

// A command for a viewer session: "IDSessione" is the session number as text.
struct TViewerComandoRequest : TRequest {
  std::string IDSessione;
  std::string Comando;
  std::string CodiceItem;

  template <class V>
  void fields(V& v) {
    TRequest::fields(v);
    v("IDSessione", IDSessione);
    v("Comando", Comando);
    v("CodiceItem", CodiceItem);
  }
};

// "KVBSESSVIEWER" and the session number in ten digits, zero-padded (a sign goes before the digits).
std::string NomeSessioneViewer(int64_t sessione);

// TViewerController ("/viewer"): the latest viewer session and the command queue COMANDIVIEWER.
void RegisterViewerRoutes(host::ControllerRoutes& routes);

}  // namespace varnek
