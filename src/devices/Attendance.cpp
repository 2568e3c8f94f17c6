/*
 * Records an operator's badge scan as a shift reading in the scan log. RecordBadge checks the
 * button code, opens the archive through the request's work and finds the button row for the
 * user's situation. It then turns the badge into a user name with OperatorNamed, which reads the
 * user database in a scope of its own. Finally it looks for an unlinked opening chain of this
 * terminal user and button: one opened today is closed by a new closing reading linked to it, and
 * otherwise a new opening reading is written through the work's transaction.
 */
#include "devices/Attendance.h"

#include <fmt/printf.h>

#include "archive/ScanLog.h"
#include "common/Exceptions.h"
#include "db/Record.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "host/JsonRoutes.h"
#include "request/ButtonConfig.h"

namespace varnek::devices {

namespace {

constexpr const char* kButtonMissing = "\"ControlloCodice\" mancante o non valorizzato";
constexpr const char* kButtonNotFound = "VARNEKCONTROL CONTROLLOCODICE %s, CODICESITUAZIONE %d non trovato in archivio";
constexpr const char* kNotRecognized = "\"%s\" non riconosciuto";
constexpr const char* kStartMessage = "%s inizio %s";
constexpr const char* kEndMessage = "%s fine %s";
// Each of the three write steps has its own prefix, so a failed answer tells which step of the
// shift went wrong.
constexpr const char* kStartInsertFailed = "Fallito inserimento inizio turno\r\n";
constexpr const char* kEndInsertFailed = "Fallito inserimento fine turno\r\n";
constexpr const char* kStartUpdateFailed = "Fallito aggiornamento inizio turno\r\n";

// An operator of the user database, as the badge names him.
struct OperatorRow {
  std::string name;

  template <class V>
  void Columns(V& v) {
    v("NOMEUTENTE", name);
  }
};

// The select list is built from OperatorRow's Columns, so it names NOMEUTENTE; the WHERE is an
// exact match on the bound badge.
const std::string kSqlOperator =
    "SELECT " + db::SelectList(db::ColumnNamesOf<OperatorRow>()) + " FROM UTENTI WHERE NOMEUTENTE=:NOMEUTENTE";

// "hh:nn"
std::string HoursMinutes(DateTime value) {
  int year, month, day, hour, minute, second, millisecond;
  value.ToParts(year, month, day, hour, minute, second, millisecond);
  // Seconds and milliseconds are dropped: 09:05:59 gives "09:05".
  return fmt::format("{:02}:{:02}", hour, minute);
}

// The user name that equals the badge text exactly; fails with "\"%s\" non riconosciuto".
std::string OperatorNamed(db::Database& users, const std::string& badge) {
  // A read scope of its own on the user database, independent of the work's archive transaction;
  // it is rolled back whether the function returns or throws.
  db::ReadScope transaction(users);
  db::Statement query(transaction, kSqlOperator);
  query.Bind("NOMEUTENTE", badge);
  if (!query.FindFirst()) throw OperationError(fmt::sprintf(kNotRecognized, badge));
  OperatorRow found;
  db::ReadColumns(query.Current(), found);
  return found.name;
}

}  // namespace

BadgeScanResponse RecordBadge(request::ArchiveWork& work, const BadgeScanRequest& request) {
  BadgeScanResponse response;
  host::KeepOnFailure keep(response);
  // The readings carry the button's situation and code: without a button there is nothing to record.
  if (request.button_code.empty()) throw OperationError(kButtonMissing);
  work.archive();

  const int situation = work.UserSituationCode(true);
  request::ButtonConfig config;
  if (!work.FindButton(situation, request.button_code, config))
    throw OperationError(fmt::sprintf(kButtonNotFound, request.button_code, situation));

  const std::string operator_name = OperatorNamed(work.user().database(), request.barcode);
  response.data.operator_name = operator_name;

  archive::ScanLog log(work.transaction());
  const DateTime now = work.Now();

  // The shift this terminal user opened today for the operator under this button (never a production chain
  // of the same user holding the badge text); one left open on an earlier day stays open.
  archive::ReadingChain opening;
  int opening_id = 0;
  const archive::ChainOwner shifts(request.user_id, config.button_code);
  if (log.FindUnlinkedOpeningChain(shifts, request.barcode, opening_id)) log.LoadChain(opening_id, opening);
  archive::Reading* start = nullptr;
  // Only a chain whose first reading falls on today's date is closed. An opening at 23:50
  // yesterday and a scan at 07:00 today differ in DateOnly, so a new opening is written. start
  // points into opening, which lives until the function returns.
  if (!opening.Empty() && opening.Reading1().timestamp.DateOnly() == now.DateOnly()) start = &opening.Reading1();

  archive::Reading reading;
  reading.timestamp = now;
  reading.user_code = request.user_id;
  reading.input = request.barcode;
  reading.SetStatus(archive::ReadingStatus::kConfirmed);
  reading.SetPosition(archive::ChainPosition::kReading1);
  // The id is taken before either write, because the closing branch stores it in the opening
  // reading.
  reading.chain_id = log.NextChainId();
  reading.situation_code = config.situation_code;
  reading.button_code = config.button_code;

  if (start != nullptr) {
    reading.message = fmt::sprintf(kEndMessage, operator_name, HoursMinutes(reading.timestamp));
    reading.SetChainKind(archive::ChainKind::kClosing);
    reading.linked_chain_id = start->chain_id;
    // The closing reading is written first, then the opening is pointed back at it, so the two
    // chains end up linked both ways.
    WithMessagePrefix(kEndInsertFailed, [&] { log.UpdateOrInsert(reading); });
    WithMessagePrefix(kStartUpdateFailed, [&] {
      start->linked_chain_id = reading.chain_id;
      log.UpdateOrInsert(*start);
      // start and end are set inside the lambda after the write, so a failed write leaves them
      // unset and the answer carries only the operator name.
      response.data.start = start->timestamp;
      response.data.end = reading.timestamp;
    });
  } else {
    reading.message = fmt::sprintf(kStartMessage, operator_name, HoursMinutes(reading.timestamp));
    reading.SetChainKind(archive::ChainKind::kOpening);
    WithMessagePrefix(kStartInsertFailed, [&] {
      log.UpdateOrInsert(reading);
      response.data.start = reading.timestamp;
    });
  }
  // Both branches set message, so the answer echoes the text written to the log.
  response.message = reading.message.Str();
  return response;
}

}  // namespace varnek::devices
