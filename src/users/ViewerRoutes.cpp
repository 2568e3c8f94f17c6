#include "users/ViewerRoutes.h"

#include <fmt/format.h>

#include "common/OperatorNotice.h"
#include "common/Response.h"
#include "settings/UserDirectory.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "host/JsonRoutes.h"
#include "host/Routes.h"

namespace varnek::users {

namespace {
constexpr const char* kSessionPrefix = "KVBSESSVIEWER";

std::unique_ptr<db::Database> UserDatabase() {
  return settings::UserDirectory(AppFolder(), kSettingsFileName).OpenRequiredUserDatabase();
}

// The body is not read: the answer depends on the generator alone.
void LatestSession(const httplib::Request&, httplib::Response& http_response) {
  std::unique_ptr<db::Database> database = UserDatabase();
  db::Transaction transaction(*database, db::TransactionKind::kPlain);
  db::Statement query(*database, transaction,
                  "SELECT GEN_ID(IDSESSIONEVIEWER, 0) IDSESSIONEVIEWER FROM RDB$DATABASE");
  query.ExecuteAndFetchFirst();
  const int64_t session = query.Current().AsInteger("IDSESSIONEVIEWER");
  transaction.Commit();
  host::Render(http_response, Response("1", ViewerSessionName(session)));
}

void command(const ViewerCommandRequest& request, Response& response) {
  std::unique_ptr<db::Database> database = UserDatabase();
  // Committed when the connection closes at the end of the request.
  db::Transaction transaction(*database, db::TransactionKind::kPlain);
  transaction.Start();
  response.status = "1";
  try {
    db::Statement insert(*database, transaction,
                     "INSERT INTO COMANDIVIEWER(ID, DATAORA,\n"
                     "IDSESSIONEDESTINAZIONE, COMANDO, CODICEITEM )\n"
                     " VALUES (\n"
                     "GEN_ID(IDCOMANDIVIEWER, 1)\n"
                     ", 'NOW'\n"
                     ", :IDSESSIONEDESTINAZIONE\n"
                     ", :COMANDO\n"
                     ", :CODICEITEM)");
    // The session number goes as text: the database reads it as a number and refuses what is not one.
    insert.Bind("IDSESSIONEDESTINAZIONE", request.session_id).Bind("COMANDO", request.command);
    if (request.item_code.empty())
      insert.BindNull("CODICEITEM");
    else
      insert.Bind("CODICEITEM", request.item_code);
    insert.Execute();
  } catch (const std::exception& failure) {
    response.status = "-1";
    response.message = failure.what();
  }
}
}  // namespace

std::string ViewerSessionName(int64_t session) {
  const uint64_t digits = session < 0 ? 0 - static_cast<uint64_t>(session) : static_cast<uint64_t>(session);
  return fmt::format("{}{}{:010d}", kSessionPrefix, session < 0 ? "-" : "", digits);
}

void RegisterViewerRoutes(host::ControllerRoutes& routes) {
  routes.Post("/associaUltimo", LatestSession);
  routes.Post("/comando", host::JsonAction<ViewerCommandRequest, Response>(command));
}

}  // namespace varnek::users
