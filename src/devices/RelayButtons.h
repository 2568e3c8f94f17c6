#pragma once
// Relay buttons of the app: a button's control row names the relay (IMAGEPATH) and, by its function type,
// the command to send.
#include <optional>
#include <string>
#include <string_view>

#include "common/Request.h"
#include "common/Response.h"
#include "devices/RelayClient.h"
#include "request/ArchiveWork.h"

namespace varnek::devices {

// "/Shelly/Comando": the pressed button.
struct RelayCommandRequest : Request {
  std::string button;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("Pulsante", button);
  }
};

// "/Shelly/SwitchGetStatus": the button whose relay is asked.
struct RelayStatusRequest : Request {
  std::string button_code;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("ControlloCodice", button_code);
  }
};

// "Output" 1 when the relay's switch is on, 0 when off.
struct RelayStatusResponse : Response {
  int output = 0;

  RelayStatusResponse() : Response(Outcome::kSuccess) {}

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("Output", output);
  }
};

// The command of a button function type ("shellyaccendi", "shellyspegni", "shellyinverti", in any case);
// nothing for the other types.
std::optional<RelayCommand> CommandOfFunctionType(std::string_view function_type);

// "Status" of a button command that did not reach the relay.
enum class CommandRefusal { kNotSent = -1 };

// The button command: "Status" "1" when the relay accepted the command,
// kNotSent otherwise (no such button, a function type that is not a relay command, a relay that fails; the
// failure is written as one console line). A user without "Archivio" for the company fails (OperationError).
Response SendButtonCommand(request::ArchiveWork& work, http::Client& relays, const RelayCommandRequest& request);

// The relay status of a button: "Output" 1 when its switch is on. Nothing is written.
RelayStatusResponse ReadRelayStatus(request::ArchiveWork& work, http::Client& relays,
                                    const RelayStatusRequest& request);

}  // namespace varnek::devices
