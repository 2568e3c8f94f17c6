/*
 * Records or deletes raw counting rows in QIMINVENTARI. RecordRawCountRow opens the archive of the
 * user's row and takes a session number from the request or from a generator. It then either
 * deletes every row whose location and four article codes all match, or inserts one row stamped
 * with the server's current time. A database failure in that statement becomes a kStatementFailed
 * answer rather than an exception, while failures before it propagate.
 */
#include "warehouse/RawCountRows.h"

#include "common/Exceptions.h"
#include "db/Record.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "host/JsonRoutes.h"

namespace varnek::warehouse {

namespace {

constexpr const char* kNothingToDelete = "Nessun record trovato da eliminare";

// Advances the session generator by one and reads the new value from the one-row system table.
constexpr const char* kSqlSessionGenId = "SELECT GEN_ID(QIMINVENTARI_IDSESSIONE, 1) AS VALORE FROM RDB$DATABASE";

constexpr const char* kSqlDelete =
    "DELETE FROM QIMINVENTARI WHERE LOCATION = :LOCATION AND ARTICOLO = :ARTICOLO AND ARTICOLO2 = :ARTICOLO2 "
    "AND ARTICOLO3 = :ARTICOLO3 AND ARTICOLO4 = :ARTICOLO4";

// The row id comes from its own generator and DATAORA from the server's current time, so the
// caller binds neither.
constexpr const char* kSqlInsert =
    "INSERT INTO QIMINVENTARI (ID, LOCATION, IDSESSIONE, DATAORA, OPERATORE, ARTICOLO, QUANTITA, ARTICOLO2, "
    "ARTICOLO3, ARTICOLO4)\n"
    "VALUES (GEN_ID(QIMINVENTARI_ID,1), :LOCATION, :IDSESSIONE, 'NOW', :OPERATORE, :ARTICOLO, :QUANTITA, "
    ":ARTICOLO2, :ARTICOLO3, :ARTICOLO4)";

// Shared by the delete and the insert, so both statements work on the same five codes.
void BindCodes(db::Statement& statement, const RawCountRequest& request) {
  statement.Bind("LOCATION", request.location)
      .Bind("ARTICOLO", request.article)
      .Bind("ARTICOLO2", request.carton)
      .Bind("ARTICOLO3", request.pallet)
      .Bind("ARTICOLO4", request.serial);
}

// Rows deleted; a code longer than its column matches no row.
int64_t DeleteRows(db::Transaction& transaction, const RawCountRequest& request) {
  db::Statement statement(transaction, kSqlDelete);
  BindCodes(statement, request);
  try {
    statement.Execute();
  } catch (const DatabaseError& failure) {
    // A value too long for its column cannot equal any stored value, so it counts as zero rows
    // deleted rather than as a failure.
    if (failure.ValueDoesNotFit()) return 0;
    throw;
  }
  return statement.RowsAffected();
}

void InsertRow(db::Transaction& transaction, const RawCountRequest& request, int session_id) {
  db::Statement statement(transaction, kSqlInsert);
  BindCodes(statement, request);
  statement.Bind("IDSESSIONE", session_id).Bind("OPERATORE", request.user_id).Bind("QUANTITA", request.quantity);
  statement.Execute();
}

}  // namespace

RawCountResponse RecordRawCountRow(request::ArchiveWork& work, const RawCountRequest& request) {
  RawCountResponse response;
  host::KeepOnFailure keep(response);
  work.ArchiveOf(work.environment().Directory().ReadUserRow(request.user_id));
  // An archive that did not open fails here, before the statement's own outcome.
  db::Transaction& transaction = work.transaction();
  int session_id = request.session_id;
  // The number is drawn before the mode is looked at, whenever the request carries zero or less.
  if (session_id <= 0) {
    db::Statement generator(transaction, kSqlSessionGenId);
    session_id = static_cast<int>(db::NextGeneratorValue(generator));
  }
  // Only the statement is inside this block; the user, archive and generator steps above it
  // propagate their failures instead.
  try {
    if (request.mode == kDeleteRawRows) {
      // Deleting zero rows answers kNothingToDelete with its message; it is not treated as a
      // statement failure.
      if (DeleteRows(transaction, request) > 0)
        response = RawCountResponse(RawRowOutcome::kDone, {});
      else
        response = RawCountResponse(RawRowOutcome::kNothingToDelete, kNothingToDelete);
    } else {
      InsertRow(transaction, request, session_id);
      // The answer's text is the session number, for example "42" when the new session is 42, so
      // the app can send it back in later requests.
      response = RawCountResponse(RawRowOutcome::kDone, std::to_string(session_id));
    }
  } catch (const DatabaseError& failure) {
    response = RawCountResponse(RawRowOutcome::kStatementFailed, failure.what());
  }
  return response;
}

}  // namespace varnek::warehouse
