#pragma once
#include <cstdint>
#include <string>

#include "common/Request.h"

namespace varnek::host {
class ControllerRoutes;
}  // namespace varnek::host

namespace varnek::host {
}

namespace varnek::users {

// A command for a viewer session: "IDSessione" is the session number as text.
struct ViewerCommandRequest : Request {
  std::string session_id;
  std::string command;
  std::string item_code;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("IDSessione", session_id);
    v("Comando", command);
    v("CodiceItem", item_code);
  }
};

// "KVBSESSVIEWER" and the session number in ten digits, zero-padded (a sign goes before the digits).
std::string ViewerSessionName(int64_t session);

// TViewerController ("/viewer"): the latest viewer session and the command queue COMANDIVIEWER.
void RegisterViewerRoutes(host::ControllerRoutes& routes);

}  // namespace varnek::users
