/*
 * Serves the two viewer routes against the user database. One reads the viewer session generator
 * without advancing it and returns the value formatted as a session name. The other checks the
 * session number and inserts a command row addressed to that session. Failures of the insert
 * become a refusal response carrying the exception text instead of propagating.
 */
#include "users/ViewerRoutes.h"

#include <fmt/format.h>

#include "common/Response.h"
#include "common/TextUtils.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "request/FamilyRoutes.h"

namespace varnek::users {

namespace {

constexpr const char* kSessionPrefix = "KVBSESSVIEWER";

// The command could not be queued; "Messaggio" says why.
enum class CommandRefusal { kNotQueued = -1 };

// The body is not read: the answer depends on the generator alone.
Response LatestSession(request::ArchiveWork& work) {
  std::unique_ptr<db::Database> database = work.environment().Directory().OpenRequiredUserDatabase();
  db::ReadScope transaction(*database);
  // GEN_ID with increment 0 returns the generator's current value without changing it, so repeated
  // calls give the same session until the generator is advanced elsewhere.
  db::Statement query(transaction, "SELECT GEN_ID(IDSESSIONEVIEWER, 0) IDSESSIONEVIEWER FROM RDB$DATABASE");
  query.ExecuteAndFetchFirst();
  return Response(Outcome::kSuccess, ViewerSessionName(query.Current().AsInteger("IDSESSIONEVIEWER")));
}

Response QueueCommand(request::ArchiveWork& work, const ViewerCommandRequest& request) {
  // Read as an integer here, as the app's session numbers are written; the engine's own conversion would also
  // take "1.5" or " 7 " and store something else than what was sent.
  int session = 0;
  // When TryStrToInt rejects the text, the refusal is returned before any database is opened.
  if (!TryStrToInt(request.session_id, session))
    return Response(CommandRefusal::kNotQueued, fmt::format("'{}' is not a valid integer value", request.session_id));
  std::unique_ptr<db::Database> database = work.environment().Directory().OpenRequiredUserDatabase();
  db::WriteScope transaction(*database);
  try {
    db::Statement insert(transaction,
                         "INSERT INTO COMANDIVIEWER(ID, DATAORA,\n"
                         "IDSESSIONEDESTINAZIONE, COMANDO, CODICEITEM )\n"
                         " VALUES (\n"
                         "GEN_ID(IDCOMANDIVIEWER, 1)\n"
                         ", 'NOW'\n"
                         ", :IDSESSIONEDESTINAZIONE\n"
                         ", :COMANDO\n"
                         ", :CODICEITEM)");
    insert.Bind("IDSESSIONEDESTINAZIONE", session).Bind("COMANDO", request.command);
    // An empty item code is stored as NULL, not as an empty string.
    if (request.item_code.empty())
      insert.BindNull("CODICEITEM");
    else
      insert.Bind("CODICEITEM", request.item_code);
    insert.Execute();
  } catch (const std::exception& failure) {
    // Errors from preparing or executing the insert reach the client as kNotQueued with the
    // engine's message.
    return Response(CommandRefusal::kNotQueued, failure.what());
  }
  return Response(Outcome::kSuccess);
}

}  // namespace

std::string ViewerSessionName(int64_t session) {
  // The magnitude is taken in unsigned arithmetic so that the most negative int64_t negates
  // without overflow. For example, -42 gives digits 42 and "KVBSESSVIEWER-0000000042", and 7 gives
  // "KVBSESSVIEWER0000000007". Numbers longer than ten digits print in full.
  const uint64_t digits = session < 0 ? 0 - static_cast<uint64_t>(session) : static_cast<uint64_t>(session);
  return fmt::format("{}{}{:010d}", kSessionPrefix, session < 0 ? "-" : "", digits);
}

void RegisterViewerRoutes(host::ControllerRoutes& controller, const settings::Environment& environment) {
  request::FamilyRoutes routes(controller, environment);
  routes.Post("/associaUltimo", LatestSession, request::Access::kRead);
  routes.Post("/comando", QueueCommand, request::Access::kWrite);
}

}  // namespace varnek::users
