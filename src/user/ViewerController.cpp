/*
 * Serves the viewer routes on the users database. associaUltimo reads the current value of the
 * IDSESSIONEVIEWER generator without advancing it and answers the session name that
 * NomeSessioneViewer builds. comando queues a command for a session in COMANDIVIEWER, with a new
 * id from IDCOMANDIVIEWER and the database's 'NOW' as time. Each call opens its own connection.
 */
#include "user/ViewerController.h"

#include <fmt/format.h>

#include "common/AppContext.h"
#include "common/Response.h"
#include "config/BrixIni22.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "host/Action.h"
#include "host/Routes.h"

namespace varnek {

namespace {
constexpr const char* kPrefissoSessione = "KVBSESSVIEWER";

std::unique_ptr<Database> DatabaseUtenti() {
  // The users database as the parameter file names it.
  return TBrixIni22(AppFolder(), kFileParametri).DatabaseTessoUserRichiesto();
}

// The body is not read: the answer depends on the generator alone.
void AssociaUltimo(const httplib::Request&, httplib::Response& httpResponse) {
  std::unique_ptr<Database> database = DatabaseUtenti();
  Transaction transaction(*database, TransactionKind::Plain);
  // GEN_ID with step 0 returns the generator's current value without incrementing it; RDB$DATABASE
  // supplies the single row.
  Statement query(*database, transaction,
                  "SELECT GEN_ID(IDSESSIONEVIEWER, 0) IDSESSIONEVIEWER FROM RDB$DATABASE");
  query.ExecuteAndFetchFirst();
  // The fetch result is not checked, because the query over RDB$DATABASE yields one row.
  const int64_t sessione = query.Current().AsInteger("IDSESSIONEVIEWER");
  transaction.Commit();
  host::Render(httpResponse, TResponse("1", NomeSessioneViewer(sessione)));
}

void Comando(const TViewerComandoRequest& request, TResponse& response) {
  std::unique_ptr<Database> database = DatabaseUtenti();
  // Committed when the connection closes at the end of the request.
  Transaction transaction(*database, TransactionKind::Plain);
  // Started explicitly before the insert, which runs inside it.
  transaction.Start();
  response.Status = "1";
  // A failure while preparing or running the insert becomes status "-1" with its message; failures
  // in opening the database happen before this point and escape as errors.
  try {
    Statement insert(*database, transaction,
                     "INSERT INTO COMANDIVIEWER(ID, DATAORA,\n"
                     "IDSESSIONEDESTINAZIONE, COMANDO, CODICEITEM )\n"
                     " VALUES (\n"
                     "GEN_ID(IDCOMANDIVIEWER, 1)\n"
                     ", 'NOW'\n"
                     ", :IDSESSIONEDESTINAZIONE\n"
                     ", :COMANDO\n"
                     ", :CODICEITEM)");
    // The session number goes as text: the database reads it as a number and refuses what is not one.
    insert.Bind("IDSESSIONEDESTINAZIONE", request.IDSessione).Bind("COMANDO", request.Comando);
    // An empty item code is stored as NULL, not as an empty string.
    if (request.CodiceItem.empty())
      insert.BindNull("CODICEITEM");
    else
      insert.Bind("CODICEITEM", request.CodiceItem);
    insert.Execute();
  } catch (const std::exception& failure) {
    response.Status = "-1";
    response.Messaggio = failure.what();
  }
}
}  // namespace

std::string NomeSessioneViewer(int64_t sessione) {
  // The magnitude is taken in unsigned arithmetic, so the most negative int64 does not overflow.
  // For example, -42 gives "KVBSESSVIEWER-0000000042" and 42 gives "KVBSESSVIEWER0000000042".
  const uint64_t cifre = sessione < 0 ? 0 - static_cast<uint64_t>(sessione) : static_cast<uint64_t>(sessione);
  return fmt::format("{}{}{:010d}", kPrefissoSessione, sessione < 0 ? "-" : "", cifre);
}

void RegisterViewerRoutes(host::ControllerRoutes& routes) {
  // associaUltimo takes the raw HTTP request; comando goes through the JSON mapping.
  routes.Post("/associaUltimo", AssociaUltimo);
  routes.Post("/comando", host::JsonAction<TViewerComandoRequest, TResponse>(Comando));
}

}  // namespace varnek
