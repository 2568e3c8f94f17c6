#pragma once
// Relay buttons of the app: a button's control row names the relay (IMAGEPATH) and, by its function type,
// the command to send.
#include <optional>
#include <string>
#include <string_view>

#include "common/Request.h"
#include "common/Response.h"
#include "request/RequestSetup.h"
#include "devices/RelayClient.h"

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

  RelayStatusResponse() : Response(1) {}

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("Output", output);
  }
};

// The command of a button function type ("shellyaccendi", "shellyspegni", "shellyinverti", in any case);
// nothing for the other types.
std::optional<RelayCommand> CommandOfFunctionType(std::string_view function_type);

// The button command, worked without a component: "Status" "1" when the relay accepted the command, "-1"
// otherwise (no such button, a function type that is not a relay command, a relay that fails; the failure is
// written as one console line). A user without "Archivio" for the company fails (OperationError).
void SendButtonCommand(const RelayCommandRequest& request, Response& response);

// The relay status of a button, for one request.
class RelayStatusQuery {
 public:
  RelayStatusQuery(int user_id, std::string company) : setup_(user_id, std::move(company)) {}

  // Every failure (set-up, control row, relay) becomes "Status" "0"; nothing is written.
  void SwitchGetStatus(const RelayStatusRequest& request, RelayStatusResponse& response);

 private:
  request::RequestSetup setup_;
};

}  // namespace varnek::devices
