/*
 * Serves production data input. The button's data rule routes a reading either to the chain input,
 * which records it in the scan log, or to an outside hand-off, all under the operator's turn so
 * that his readings run one at a time. A note goes to his latest log reading, or to the print
 * associations under their rule. Settings are read from the user's parameters and stored into them
 * inside the user's update bracket.
 */
#include "production/chains/DataInput.h"

#include "archive/ScanLog.h"
#include "common/Exceptions.h"
#include "host/JsonRoutes.h"
#include "production/chains/ChainInput.h"
#include "production/chains/ChainSettings.h"
#include "production/chains/ReadingRecognizer.h"
#include "production/chains/ScanButton.h"
#include "production/jobs/ComponentHandOff.h"

namespace varnek::production {

namespace {

constexpr const char* kNoReading = "Nessuna rilevazione valida individuata";
constexpr const char* kNoteNotSaved = "Fallito salvataggio note\r\n";
constexpr const char* kShowAllYes = "Si";
constexpr const char* kShowAllNo = "No";

RecognitionControl RecognitionControlOf(const ScanButton& button) {
  // A button without configuration is recognized with a default ButtonConfig, so its table and
  // field names are the defaults.
  const request::ButtonConfig config = button.config.value_or(request::ButtonConfig{});
  return {button.Rule(), config.data_table2, config.data_field2, config.data_table3, config.data_field3};
}

void RecordChainReading(request::ArchiveWork& work, const ChainSettings& settings, const ScanButton& button,
                        const ReadingRequest& request, ReadingOutcome& outcome) {
  archive::ScanLog log(work.transaction());
  ReadingRecognizer recognizer(work.user().database(), work.transaction(), RecognitionControlOf(button));
  ChainInput chain(work, settings, button.Rule(), log, recognizer, request.button_code);
  // The opening text only opens the screen; any other reading is recorded as a scan.
  if (request.reading == kOpeningText)
    chain.OpenScreen(outcome);
  else
    chain.Record(request.reading, outcome);
}

void ReadReading(request::ArchiveWork& work, http::Client& outside, const ChainSettings& settings,
                 const ReadingRequest& request, ReadingOutcome& outcome) {
  const ScanButton button = LoadScanButton(work, request.button_code);
  const request::DataRule rule = button.Rule();
  // Handed-off rules never reach the chain input or its scan log; confirm counts only when it is
  // exactly 1.
  if (!IsHandedOff(rule)) return RecordChainReading(work, settings, button, request, outcome);
  const HandOffOutcome handed =
      HandOffReading({work, outside, request.button_code}, rule, request.reading, request.confirm == 1);
  // The hand-off status is carried as a number and becomes the decimal text of "Status" in
  // InputReading.
  outcome.status = static_cast<uint16_t>(handed.status);
  outcome.message = handed.message;
}

// The note on the operator's latest accepted or entering reading.
void StoreNote(request::ArchiveWork& work, const std::string& note) {
  archive::ScanLog log(work.transaction());
  archive::Reading latest;
  // Without any reading of the operator the note has nowhere to go; the OperationError becomes
  // InputNote's error.
  if (!log.FindLatestReading(work.user_id(), latest)) throw OperationError(kNoReading);
  latest.note = note;
  WithMessagePrefix(kNoteNotSaved, [&] { log.UpdateOrInsert(latest); });
}

// Ends the settings' update bracket also when a write failed, so that the parameter text matches the rows.
template <class Work>
void InUpdateBracket(settings::RequestUser& user, Work&& work) {
  // EndUpdate runs on both paths; a failing EndUpdate after a failed write is swallowed so that
  // the write's own failure is rethrown.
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

ReadingResponse InputReading(request::ArchiveWork& work, http::Client& outside, OperatorLocks& locks,
                             const ReadingRequest& request) {
  work.RequireIdentity();
  // The identity check, the settings and the archive come before the turn, so their failures throw
  // out of this function; OperatorTurn starts the transaction only after it holds the operator's
  // lock.
  const ChainSettings settings = ChainSettings::Read(work.user());
  work.archive();
  OperatorTurn turn(locks, work);

  ReadingOutcome outcome;
  try {
    // Any std::exception from the reading becomes a failure outcome with its message, so the turn
    // still ends by committing.
    ReadReading(work, outside, settings, request, outcome);
  } catch (const std::exception& failure) {
    outcome.status = static_cast<uint16_t>(Outcome::kFailure);
    outcome.message = failure.what();
  }
  // Kept also after a failure: refused and abandoned readings stay recorded.
  turn.End();

  ReadingResponse response;
  response.status = std::to_string(outcome.status);
  response.message = outcome.message;
  response.lookup = outcome.lookup;
  return response;
}

Response InputNote(request::ArchiveWork& work, http::Client& outside, const NoteRequest& request) {
  work.RequireIdentity();
  // Started before the try, so a failure in loading the button or storing the note is answered
  // through SetError instead of escaping.
  work.transaction();

  Response response(Outcome::kSuccess);
  try {
    const ScanButton button = LoadScanButton(work, request.button_code);
    // Only the print-association rule hands the note off; every other rule stores it on the
    // operator's latest reading.
    if (button.Rule() == request::DataRule::kPrintAssociation) {
      const HandOffOutcome handed = HandOffAssociationNote({work, outside, request.button_code}, request.note);
      response.status = std::to_string(handed.status);
      response.message = handed.message;
    } else {
      StoreNote(work, request.note);
    }
  } catch (const std::exception& failure) {
    response.SetError(failure.what());
  }
  // Committed in every case, as the other writes of data input are.
  return response;
}

NoteResponse OutputNote(request::ArchiveWork& work, const Request& request) {
  work.RequireIdentity();
  NoteResponse response;
  archive::ScanLog log(work.transaction());
  archive::Reading latest;
  // Searches by the user id the request carries.
  if (log.FindLatestReading(request.user_id, latest)) response.note = latest.note;
  return response;
}

SettingsResponse ReadSettings(request::ArchiveWork& work, const Request&) {
  const ChainSettings chain = ChainSettings::Read(work.user());
  SettingsResponse response;
  response.settings.correlation = std::string(ToText(chain.correlation));
  response.settings.extra_mode = chain.mode == DataMode::kExtra;
  response.settings.default_reading2 = chain.default_reading2;
  response.settings.show_all = chain.show_all;
  return response;
}

Response StoreSettings(request::ArchiveWork& work, const SettingsRequest& request) {
  settings::RequestUser& user = work.user();
  const DataInputSettings& chosen = request.settings;
  InUpdateBracket(user, [&] {
    user.StoreParameter(kModeParameter,
                        std::string(ToText(chosen.extra_mode ? DataMode::kExtra : DataMode::kStandard)));
    user.StoreParameter(kDefaultReading2Parameter, chosen.default_reading2);
    // Stored as "Si" or "No"; ChainSettings::Read compares it with "SI" through SameText.
    user.StoreParameter(kShowAllParameter, chosen.show_all ? kShowAllYes : kShowAllNo);
  });
  return Response(Outcome::kSuccess);
}

}  // namespace varnek::production
