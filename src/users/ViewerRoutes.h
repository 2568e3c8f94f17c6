#pragma once
#include <cstdint>
#include <string>

#include "common/Request.h"
#include "host/Routes.h"
#include "settings/Environment.h"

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

// "/viewer": the latest viewer session and the command queue COMANDIVIEWER of the user database.
void RegisterViewerRoutes(host::ControllerRoutes& routes, const settings::Environment& environment);

}  // namespace varnek::users
