#pragma once
// The buttons of the app: the control rows of the user's situation in the company archive.
#include <memory>
#include <string>
#include <vector>

#include "common/Request.h"
#include "common/Response.h"
#include "request/ArchiveWork.h"

namespace varnek::db {
class Database;
}  // namespace varnek::db

namespace varnek::settings {
class UserDirectory;
}  // namespace varnek::settings

namespace varnek::users {

// One button as the app draws it.
struct ButtonView {
  std::string button_code;
  int active = 0;
  std::string label;
  std::string function_type;
  std::string color;
  std::string lookup_table;
  std::string lookup_field;
  std::string result_field;
  std::string result_prefix;
  int viewer = 0;
  int album_transfer = 0;
  int external_scanner = 0;

  template <class V>
  void Fields(V& v) {
    v("ControlloCodice", button_code);
    v("ControlloAttivo", active);
    v("ControlloEtichetta", label);
    v("ControlloTipoFunzione", function_type);
    v("ControlloColore", color);
    v("TabellaRicerca", lookup_table);
    v("CampoRicerca", lookup_field);
    v("CampoRitorno", result_field);
    v("PrefissoRitorno", result_prefix);
    v("Viewer", viewer);
    v("TransfPexa", album_transfer);
    v("AbilitaScannerEsterno", external_scanner);
  }
};

struct ButtonsResponse : Response {
  std::vector<ButtonView> buttons;

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("Pulsanti", buttons);
  }
};

// Every control row of the user's situation (inactive ones too), in the order the database returns them.
ButtonsResponse ListButtons(request::ArchiveWork& work, const Request& request);

}  // namespace varnek::users
