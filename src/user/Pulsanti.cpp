/*
 * Lists the buttons of the user's situation. ElencoPulsanti takes the situation code from the
 * parameter file and opens the archive of the company named in the request. It turns each
 * VARNEKCONTROL row of that situation into a button, passing each row through
 * TVarnekControlData::LoadFrom and then PulsanteDi. Each call opens its own archive and
 * transaction, and no state is kept between calls.
 */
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
// The success status is set only at the end; an exception thrown earlier leaves the call without
// it.
const std::string kStatusOk = "1";

TPulsanteResponse PulsanteDi(const TVarnekControlData& controllo) {
  TPulsanteResponse pulsante;
  pulsante.ControlloCodice = controllo.ControlloCodice;
  pulsante.ControlloAttivo = controllo.ControlloAttivi;
  pulsante.ControlloEtichetta = controllo.ControlloEtichetta;
  pulsante.ControlloTipoFunzione = controllo.ControlloTipoFunzione;
  pulsante.ControlloColore = controllo.ButtonColor;  // empty when the archive has no BUTTONCOLOR
  // The lookup fields are copied only when table, key column and result column are all non-empty.
  // For example, a row with table and key but no result column leaves all four lookup fields
  // empty, the prefix too.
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

void ElencoPulsanti(const TRequest& request, TPulsantiResponse& response) {
  const int situazione = TBrixIni22(AppFolder(), kFileParametri).SituazioneTessoUser(request.UtenteId);
  std::unique_ptr<Database> archivio = ApriArchivioDittaRichiesto(request.UtenteId, request.Ditta);
  Transaction transaction(*archivio, TransactionKind::Plain);
  Statement query(*archivio, transaction,
                  "SELECT * FROM VARNEKCONTROL\nWHERE CODICESITUAZIONE=:CODICESITUAZIONE");
  query.Bind("CODICESITUAZIONE", situazione);
  // One data object serves every row; LoadFrom assigns every field, so nothing from the previous
  // row carries over.
  TVarnekControlData controllo;
  for (query.Execute(); query.Fetch();) {
    controllo.LoadFrom(query.Current());
    response.Pulsanti.push_back(PulsanteDi(controllo));
  }
  // Only reads were made, so the transaction is rolled back.
  transaction.Rollback();
  response.Status = kStatusOk;
}

}  // namespace varnek
