/*
 * Serves production's data-input requests: a reading, a note, the latest note, and reading or
 * storing the chain settings. Each opens a ProductionSession and validates and connects in order
 * before it uses the transaction. A reading is routed by its button's data rule: handed-off rules
 * go to HandOffReading, and the others are recorded as chain readings through ScanLog,
 * ReadingRecognizer and ChainInput. Readings and notes turn any failure into the answer and still
 * commit. OutputNote only reads and rolls back. Settings go through the user's parameters inside
 * an update bracket.
 */
#include "production/DataInput.h"

#include <optional>

#include "archive/ScanLog.h"
#include "common/Exceptions.h"
#include "host/JsonRoutes.h"
#include "production/ChainInput.h"
#include "production/ComponentHandOff.h"
#include "production/ProductionSession.h"
#include "production/ReadingRecognizer.h"

namespace varnek::production {

namespace {

constexpr const char* kNoReading = "Nessuna rilevazione valida individuata";
constexpr const char* kNoteNotSaved = "Fallito salvataggio note\r\n";
constexpr const char* kShowAllYes = "Si";
constexpr const char* kShowAllNo = "No";

// Bundles what a handed-off step may need: environment, outside client, user, archive,
// transaction, situation code and the button.
HandOffContext HandOffContextOf(const settings::Environment& environment, http::Client& outside,
                                ProductionSession& session, const std::string& button_code) {
  return {
      environment, outside, session.user(), session.setup().archive(), session.transaction(), session.SituationCode(),
      button_code};
}

// The recognizer gets the rule together with the button's second and third table and field.
RecognitionControl RecognitionControlOf(const ProductionSession& session) {
  const request::ButtonConfig& button = session.button();
  return {session.Rule(), button.data_table2, button.data_field2, button.data_table3, button.data_field3};
}

void RecordChainReading(ProductionSession& session, const ReadingRequest& request, ReadingOutcome& outcome) {
  archive::ScanLog log(session.transaction());
  ReadingRecognizer recognizer(session.user().database(), session.transaction(), RecognitionControlOf(session));
  ChainInput chain(session, log, recognizer, request.button_code);
  // The opening text only opens the screen; every other text is recorded as a reading.
  if (request.reading == kOpeningText)
    chain.OpenScreen(outcome);
  else
    chain.Record(request.reading, outcome);
}

void ReadReading(const settings::Environment& environment, http::Client& outside, ProductionSession& session,
                 const ReadingRequest& request, ReadingOutcome& outcome) {
  session.LoadButton(request.button_code);
  const request::DataRule rule = session.Rule();
  // Rules that are not handed off are recorded as chain readings, and the hand-off is skipped.
  if (!IsHandedOff(rule)) return RecordChainReading(session, request, outcome);
  const HandOffOutcome handed = HandOffReading(HandOffContextOf(environment, outside, session, request.button_code),
                                               rule, request.reading, request.confirm == 1);
  outcome.status = static_cast<uint16_t>(handed.status);
  outcome.message = handed.message;
}

// The note on the operator's latest accepted or entering reading.
void StoreNote(ProductionSession& session, const std::string& note) {
  // Fails when the user has no reading yet, so a note never creates a reading of its own.
  archive::ScanLog log(session.transaction());
  archive::Reading latest;
  if (!log.FindLatestReading(session.setup().user_id(), latest)) throw OperationError(kNoReading);
  latest.note = note;
  WithMessagePrefix(kNoteNotSaved, [&] { log.UpdateOrInsert(latest); });
}

// Ends the settings' update bracket also when a write failed, so that the parameter text matches the rows.
template <class Work>
void InUpdateBracket(settings::RequestUser& user, Work&& work) {
  // EndUpdate runs once on either path. After a failed write, its own std::exception is discarded
  // so that the rethrow carries the write's failure; after success, a failure of EndUpdate
  // propagates.
  user.BeginUpdate();
  try {
    work();
  } catch (...) {
    try {
      user.EndUpdate();
    } catch (const std::exception&) {  // the first failure is the one to report
    }
    throw;
  }
  user.EndUpdate();
}

}  // namespace

ReadingResponse InputReading(const settings::Environment& environment, http::Client& outside, OperatorLocks& locks,
                             const ReadingRequest& request) {
  // Declared before the session so that it is destroyed after it. It is held in an optional
  // because it can be taken only once the session has connected.
  std::optional<OperatorLocks::Hold> turn;  // outlives the session, whose transaction ends last
  ProductionSession session(environment, request.user_id, request.company);
  session.ValidateRequest();
  session.ConnectUser();
  session.ConnectArchive();
  // Taken before the transaction starts, so that it sees what the operator's previous request committed.
  turn.emplace(locks, request.user_id, request.company);
  // Called for its effect: the transaction starts here, after the lock has been taken.
  session.transaction();

  ReadingOutcome outcome;
  try {
    ReadReading(environment, outside, session, request, outcome);
  } catch (const std::exception& failure) {
    // Any failure becomes the failure status with its message, while whatever lookup the outcome
    // already holds is still returned.
    outcome.status = static_cast<uint16_t>(Outcome::kFailure);
    outcome.message = failure.what();
  }
  // Kept also after a failure: refused and abandoned readings stay recorded.
  session.setup().Commit();

  ReadingResponse response;
  response.status = std::to_string(outcome.status);
  response.message = outcome.message;
  response.lookup = outcome.lookup;
  return response;
}

Response InputNote(const settings::Environment& environment, http::Client& outside, const NoteRequest& request) {
  ProductionSession session(environment, request.user_id, request.company);
  session.ValidateRequest();
  session.ConnectUser();
  session.ConnectArchive();
  // Started before the button is loaded, so the button and any note step run in one transaction.
  session.transaction();

  Response response(Outcome::kSuccess);
  try {
    session.LoadButton(request.button_code);
    // Under the print-association rule, the note goes to the association step and its status
    // replaces the success status; under any other rule it is stored on the latest reading.
    if (session.Rule() == request::DataRule::kPrintAssociation) {
      const HandOffOutcome handed =
          HandOffAssociationNote(HandOffContextOf(environment, outside, session, request.button_code), request.note);
      response.status = std::to_string(handed.status);
      response.message = handed.message;
    } else {
      StoreNote(session, request.note);
    }
  } catch (const std::exception& failure) {
    response.SetError(failure.what());
  }
  // Committed in every case, as the other writes of data input are.
  session.setup().Commit();
  return response;
}

// Needs no button and no lock. Without any reading, the answer carries an empty note.
NoteResponse OutputNote(const settings::Environment& environment, const Request& request) {
  ProductionSession session(environment, request.user_id, request.company);
  session.ValidateRequest();
  session.ConnectUser();
  session.ConnectArchive();
  NoteResponse response;
  archive::ScanLog log(session.transaction());
  archive::Reading latest;
  if (log.FindLatestReading(request.user_id, latest)) response.note = latest.note;
  // Rolled back because this request only reads.
  session.setup().Rollback();
  return response;
}

SettingsResponse ReadSettings(const settings::Environment& environment, const Request& request) {
  ProductionSession session(environment, request.user_id, request.company);
  // Only the user connection is needed: the settings are the user's parameters, not archive rows.
  session.ConnectUser();
  const ChainSettings& chain = session.chain_settings();
  SettingsResponse response;
  response.settings.correlation = std::string(ToText(chain.correlation));
  response.settings.extra_mode = chain.mode == DataMode::kExtra;
  response.settings.default_reading2 = chain.default_reading2;
  response.settings.show_all = chain.show_all;
  return response;
}

// Stores mode, default second reading and show-all; the correlation is not written by this
// request. There is no request validation, no archive connection and no operator lock.
Response StoreSettings(const settings::Environment& environment, const SettingsRequest& request) {
  ProductionSession session(environment, request.user_id, request.company);
  session.ConnectUser();
  settings::RequestUser& user = session.user();
  const DataInputSettings& chosen = request.settings;
  InUpdateBracket(user, [&] {
    user.StoreParameter(kModeParameter,
                        std::string(ToText(chosen.extra_mode ? DataMode::kExtra : DataMode::kStandard)));
    user.StoreParameter(kDefaultReading2Parameter, chosen.default_reading2);
    // Show-all is stored as the text "Si" or "No".
    user.StoreParameter(kShowAllParameter, chosen.show_all ? kShowAllYes : kShowAllNo);
  });
  return Response(Outcome::kSuccess);
}

}  // namespace varnek::production
