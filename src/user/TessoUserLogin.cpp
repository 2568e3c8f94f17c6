/*
 * Switches the user's company from a button. CambiaDittaDaPulsante reads the active control row of
 * the button in the user's situation from the requested company archive. It then checks the label,
 * the company in IMAGEPATH, the user's parameter text and the archive file of that company. It
 * records the company through SettaDittaUtente only when every check passes.
 */
#include "user/TessoUserLogin.h"

#include <filesystem>

#include "common/AppContext.h"
#include "config/BrixIni22.h"
#include "config/RequestContext.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "user/Pulsanti.h"

namespace varnek {

namespace {
constexpr const char* kEtichettaVuota = "Impossibile procedere: etichetta senza diciture";
constexpr const char* kDittaNonConfigurata = "Impossibile procedere: nome ditta non configurato in varnekcontrol";
constexpr const char* kDittaNonDellUtente =
    "Impossibile procedere: nome ditta non configurato sull\u2019utente corrente";
constexpr const char* kArchivioNonRaggiungibile =
    "Impossibile procedere: ditta collegata a database non raggiungibile";

bool FileEsiste(const std::string& path) {
  std::error_code error;
  // An empty path is false without touching the filesystem; the error_code overload turns an
  // unreadable path into false instead of an exception.
  return !path.empty() && std::filesystem::is_regular_file(path, error);
}
}  // namespace

void CambiaDittaDaPulsante(const TPulsanteRequest& request, TResponse& response) {
  const TBrixIni22 ini(AppFolder(), kFileParametri);
  const std::string utente = std::to_string(request.UtenteId);
  const int situazione = ini.SituazioneTessoUser(request.UtenteId);
  // "-1" means no refusal so far: each check below replaces the whole response, and the switch
  // happens only if the status is still "-1".
  response.Status = "-1";
  response.Messaggio.clear();

  std::string etichetta, dittaPulsante;
  {
    std::unique_ptr<Database> archivio = ApriArchivioDittaRichiesto(request.UtenteId, request.Ditta);
    Transaction transaction(*archivio, TransactionKind::Plain);
    Statement query(*archivio, transaction,
                    "SELECT * FROM VARNEKCONTROL\n"
                    "WHERE CONTROLLOCODICE=:CONTROLLOCODICE\n"
                    "AND CODICESITUAZIONE=:CODICESITUAZIONE\n"
                    "AND CONTROLLOATTIVI=1");
    query.Bind("CONTROLLOCODICE", request.Pulsante).Bind("CODICESITUAZIONE", situazione);
    // When no active row matches, both values stay empty, so the answer is "-3".
    if (query.ExecuteAndFetchFirst()) {
      etichetta = query.Current().AsString("CONTROLLOETICHETTA");
      dittaPulsante = query.Current().AsString("IMAGEPATH");
    }
    transaction.Rollback();
  }
  // The user's parameter text from pardo; each of the user's companies must appear in it in square
  // brackets.
  const std::string pardo = ini.PardoTessoUser(utente);

  if (etichetta.empty()) {
    response = TResponse("-3", kEtichettaVuota);
  } else if (dittaPulsante.empty()) {
    response = TResponse("-4", kDittaNonConfigurata);
  } else if (pardo.find("[" + dittaPulsante + "]") == std::string::npos) {
    response = TResponse("-5", kDittaNonDellUtente);
  } else if (!FileEsiste(ini.ValoreTessoUser(utente, dittaPulsante, kParametroArchivio))) {
    response = TResponse("-6", kArchivioNonRaggiungibile);
  }
  if (response.Status == "-1") {
    // Status becomes SettaDittaUtente's outcome as text; Messaggio carries the chosen company.
    response.Status = std::to_string(ini.SettaDittaUtente(request.UtenteId, dittaPulsante));
    response.Messaggio = dittaPulsante;
  }
}

}  // namespace varnek
