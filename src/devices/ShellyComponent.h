#pragma once
// Relay buttons of the app: a button's control row names the relay (IMAGEPATH) and, by its function type,
// the command to send.
#include <optional>
#include <string>
#include <string_view>

#include "common/Request.h"
#include "common/Response.h"
#include "config/RequestContext.h"
#include "devices/ShellyClient.h"

namespace varnek {

// "/Shelly/Comando": the pressed button.
struct TShellyRequest : TRequest {
  std::string Pulsante;

  template <class V>
  void fields(V& v) {
    TRequest::fields(v);
    v("Pulsante", Pulsante);
  }
};

// "/Shelly/SwitchGetStatus": the button whose relay is asked.
struct TShellySwitchGetStatusRequest : TRequest {
  std::string ControlloCodice;

  template <class V>
  void fields(V& v) {
    TRequest::fields(v);
    v("ControlloCodice", ControlloCodice);
  }
};

// "Output" 1 when the relay's switch is on, 0 when off.
struct TShellySwitchGetStatusResponse : TResponse {
  int Output = 0;

  TShellySwitchGetStatusResponse() : TResponse(1) {}

  template <class V>
  void fields(V& v) {
    TResponse::fields(v);
    v("Output", Output);
  }
};

// The command of a button function type ("shellyaccendi", "shellyspegni", "shellyinverti", in any case);
// nothing for the other types.
std::optional<TShellyComando> ComandoDelTipoFunzione(std::string_view tipoFunzione);

// The button command, worked without a component: "Status" "1" when the relay accepted the command, "-1"
// otherwise (no such button, a function type that is not a relay command, a relay that fails; the failure is
// written as one console line). A user without "Archivio" for the company fails (EOperationError).
void ComandoPulsante(const TShellyRequest& request, TResponse& response);

// The relay status of a button, for one request.
class TShellyComponent {
 public:
  TShellyComponent(int utenteId, std::string ditta) : FContesto(utenteId, std::move(ditta)) {}

  // Every failure (set-up, control row, relay) becomes "Status" "0"; nothing is written.
  void SwitchGetStatus(const TShellySwitchGetStatusRequest& request, TShellySwitchGetStatusResponse& response);

 private:
  TRequestContext FContesto;
};

}  // namespace varnek
