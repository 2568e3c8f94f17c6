/*
 * Serves the two relay-button requests. ComandoPulsante reads the user's situation from the
 * parameter file and fetches the button's control row in a short read-only transaction. It maps
 * the row's function type to a command and sends it to the address in IMAGEPATH, reporting only
 * sent or not sent in Status. TShellyComponent::SwitchGetStatus runs inside EseguiOperazione with
 * its request context, finds the control row, ends the transaction, and turns the relay's status
 * reply into Output 1 or 0.
 */
#include "devices/ShellyComponent.h"

#include <fmt/printf.h>

#include "common/AppContext.h"
#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "config/BrixIni22.h"
#include "config/RequestContext.h"
#include "db/Transaction.h"
#include "host/ErrorAnswers.h"
#include "user/VarnekControl.h"

namespace varnek {

namespace {

constexpr const char* kControlloNonTrovato =
    "VARNEKCONTROL.CONTROLLOCODICE %s non trovato in archivio (codice situazione %d)";
constexpr const char* kIndirizzoNonConfigurato = "Indirizzo IP shelly non configurato (VARNEKCONTROL.IMAGEPATH)";
constexpr const char* kErroreComunicazione = "Errore durante la comunicazione con shelly\r\n";

// Status texts of the button command: "1" when sent, "-1" when not.
constexpr const char* kStatusInviato = "1";
constexpr const char* kStatusNonInviato = "-1";

// The button's row as the button command reads it: any row of the situation, active or not; a missing row
// leaves the record empty.
TVarnekControlData ControlloPulsante(int utenteId, const std::string& ditta, int situazione,
                                     const std::string& pulsante) {
  // The database object is owned here and released when the function returns, which is what has it
  // closed before the relay call.
  std::unique_ptr<Database> archivio = ApriArchivioDittaRichiesto(utenteId, ditta);
  TVarnekControlData controllo;
  Transaction transaction(*archivio, TransactionKind::Plain);
  {
    TVarnekControlAccess access(*archivio, transaction);
    // The result of Find is ignored: with no row, the record stays default, its empty function
    // type maps to no command, and Status stays "-1".
    access.Find(situazione, pulsante, controllo);
  }
  transaction.Rollback();
  return controllo;
}

}  // namespace

std::optional<TShellyComando> ComandoDelTipoFunzione(std::string_view tipoFunzione) {
  // Lower-cased first, so "ShellyAccendi" matches. No type maps to scStato, so a button can never
  // send the status request.
  const std::string tipo = LowerAscii(tipoFunzione);
  if (tipo == "shellyaccendi") return TShellyComando::scAccendi;
  if (tipo == "shellyspegni") return TShellyComando::scSpegni;
  if (tipo == "shellyinverti") return TShellyComando::scInverti;
  return std::nullopt;
}

void ComandoPulsante(const TShellyRequest& request, TResponse& response) {
  const int situazione = TBrixIni22(AppFolder(), kFileParametri).SituazioneTessoUser(request.UtenteId);
  // Set before anything can fail, so every early return and every caught failure leaves "-1".
  response.Status = kStatusNonInviato;

  // The archive is closed before the relay is called: the call may take minutes.
  const TVarnekControlData controllo = ControlloPulsante(request.UtenteId, request.Ditta, situazione, request.Pulsante);
  const std::optional<TShellyComando> comando = ComandoDelTipoFunzione(controllo.ControlloTipoFunzione);
  if (!comando) return;
  try {
    // The button route waits up to kShellyTimeoutPulsante (600000 ms, ten minutes) for resolution,
    // connection and each read.
    ShellyGet("http://" + controllo.ImagePath + std::string(ShellyPath(*comando)), kShellyTimeoutPulsante);
    response.Status = kStatusInviato;
  } catch (const std::exception& failure) {
    OperatorNotice(host::ClassNameOf(failure) + ": " + failure.what());
  }
}

void TShellyComponent::SwitchGetStatus(const TShellySwitchGetStatusRequest& request,
                                       TShellySwitchGetStatusResponse& response) {
  EseguiOperazione(FContesto, response, [&] {
    // User, archive and transaction are set up in this order before the user's situation can be
    // read.
    FContesto.ConnettiUtente();
    FContesto.ConnettiArchivio();
    FContesto.Transazione();
    const int situazione = FContesto.CodiceSituazioneUtente(false);
    TVarnekControlData controllo;
    // A missing row raises with the requested code and the situation searched.
    if (!FContesto.TrovaControllo(situazione, request.ControlloCodice, controllo))
      throw EOperationError(fmt::sprintf(kControlloNonTrovato, request.ControlloCodice, situazione));
    if (controllo.ImagePath.empty()) throw EOperationError(kIndirizzoNonConfigurato);
    // Nothing is written: the transaction ends before the relay is asked.
    FContesto.Rollback();
    try {
      const std::string url = fmt::sprintf("http://%s%s", controllo.ImagePath, ShellyPath(TShellyComando::scStato));
      response.Output = ShellyOutput(ShellyGet(url, kShellyTimeout)) ? 1 : 0;
    } catch (const std::exception& failure) {
      // Any failure, parse errors included, is rethrown with the communication message as prefix;
      // its "\r\n" puts the original text on a new line.
      throw EShellyError(kErroreComunicazione + std::string(failure.what()));
    }
  });
}

}  // namespace varnek
