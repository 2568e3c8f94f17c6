#include "user/Pulsanti.h"

#include <fmt/printf.h>

#include "common/AppContext.h"
#include "common/Exceptions.h"
#include "config/BrixIni22.h"
#include "config/KVBUser.h"
#include "config/RequestContext.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "user/VarnekControl.h"

namespace varnek {

namespace {
constexpr const char* kArchivioMancante =
    "Parametro \"%s\" non trovato o non valorizzato nel PardoIni dell'utente";
constexpr const char* kArchivio = "Archivio";
const std::string kStatusOk = "1";

TPulsanteResponse PulsanteDi(const TVarnekControlData& controllo) {
  TPulsanteResponse pulsante;
  pulsante.ControlloCodice = controllo.ControlloCodice;
  pulsante.ControlloAttivo = controllo.ControlloAttivi;
  pulsante.ControlloEtichetta = controllo.ControlloEtichetta;
  pulsante.ControlloTipoFunzione = controllo.ControlloTipoFunzione;
  pulsante.ControlloColore = controllo.ButtonColor;  // empty when the archive has no BUTTONCOLOR
  const TDatiRicerca ricerca{controllo.TabellaRicerca, controllo.CampoRicerca, controllo.CampoRitorno,
                             controllo.PrefissoRitorno};
  if (ricerca.IsCompilato()) {
    pulsante.TabellaRicerca = ricerca.TabellaRicerca;
    pulsante.CampoRicerca = ricerca.CampoRicerca;
    pulsante.CampoRitorno = ricerca.CampoRitorno;
    pulsante.PrefissoRitorno = ricerca.PrefissoRitorno;
  }
  pulsante.Viewer = controllo.Viewer;
  pulsante.TransfPexa = controllo.TransfPexa;
  pulsante.AbilitaScannerEsterno = controllo.AbilitaScannerEsterno;
  return pulsante;
}
}  // namespace

int CodiceSituazioneTessoUser(const TBrixIni22& ini, int utenteId) {
  return CodiceSituazione(ini.ValoreTessoUserInfo2(std::to_string(utenteId)), true);
}

std::unique_ptr<Database> ApriArchivioPulsanti(int utenteId, const std::string& ditta) {
  std::unique_ptr<Database> archivio = ApriArchivioDitta(utenteId, ditta);
  if (!archivio) throw EOperationError(fmt::sprintf(kArchivioMancante, kArchivio));
  return archivio;
}

void ElencoPulsanti(const TRequest& request, TPulsantiResponse& response) {
  const TBrixIni22 ini(AppFolder(), kFileParametri);
  const int situazione = CodiceSituazioneTessoUser(ini, request.UtenteId);
  std::unique_ptr<Database> archivio = ApriArchivioPulsanti(request.UtenteId, request.Ditta);
  Transaction transaction(*archivio, TransactionKind::Plain);
  Statement query(*archivio, transaction,
                  "SELECT * FROM VARNEKCONTROL\nWHERE CODICESITUAZIONE=:CODICESITUAZIONE");
  query.Bind("CODICESITUAZIONE", situazione);
  TVarnekControlData controllo;
  for (query.Execute(); query.Fetch();) {
    controllo.LoadFrom(query.Current());
    response.Pulsanti.push_back(PulsanteDi(controllo));
  }
  transaction.Rollback();
  response.Status = kStatusOk;
}

}  // namespace varnek
