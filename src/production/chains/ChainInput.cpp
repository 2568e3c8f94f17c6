#include "production/chains/ChainInput.h"

#include <fmt/printf.h>

#include "common/Exceptions.h"
#include "db/Statement.h"
#include "db/Transaction.h"

namespace varnek::production {

namespace {

using request::DataRule;

constexpr const char* kAbandoned = "Abbandonate %d letture incomplete sessione precedente";
constexpr const char* kAwaitingClosing = "Attesa rilevazione chiusura";
constexpr const char* kAwaitingOpening = "Attesa rilevazione apertura";
constexpr const char* kAwaitingReading = "Attesa rilevazione DATO%d";
constexpr const char* kReadingRecognized = "DATO%d %s riconosciuto";
constexpr const char* kClosingExpected = "Errore: mi aspettavo chiusura con sequenza ";
constexpr const char* kModeNotHandled = "Modo \"%s\" non gestito con la regola qim data corrente";
constexpr const char* kAlreadyOpen = "Catena già aperta per %s";
constexpr const char* kLogWriteFailed = "Errore durante l'aggiornamento del log\r\n";

// The chain length of a data rule: the position of the reading that completes a chain.
int ChainLength(DataRule rule) {
  switch (rule) {
    case DataRule::kTolmar:
      return 2;
    case DataRule::kGrenvale2:
      return 4;
    default:
      return 3;
  }
}

// The position a reading takes after the positions already placed in its chain; none when they are not a
// run from DATO1.
archive::ChainPosition NextPosition(const archive::ChainPositionSet& placed, archive::ChainPosition otherwise) {
  using enum archive::ChainPosition;
  if (placed == archive::ChainPositionSet{kReading1}) return kReading2;
  if (placed == archive::ChainPositionSet{kReading1, kReading2}) return kReading3;
  if (placed == archive::ChainPositionSet{kReading1, kReading2, kReading3}) return kReading4;
  return otherwise;
}

bool CompletesChain(DataRule rule, const archive::Reading& reading) {
  return archive::PositionNumber(reading.CurrentPosition()) == ChainLength(rule);
}

// The refusal of a reading that does not repeat the open chain: the message lists the chain's texts.
[[noreturn]] void FailClosingExpected(const archive::ReadingChain& open_chain) {
  std::string message = kClosingExpected;
  for (const auto& reading : open_chain) {
    if (&reading != &*open_chain.begin()) message += " - ";
    message += reading->input.Str();
  }
  throw OperationError(message);
}

// The confirmation of a chain writes several rows; a failure part way undoes the rows already written, so that
// the request's transaction (committed to keep the refused reading) never keeps half a chain.
class Savepoint {
 public:
  explicit Savepoint(db::Transaction& transaction) : transaction_(transaction) { Run("SAVEPOINT CHAIN_CONFIRMATION"); }
  void Undo() {
    try {
      Run("ROLLBACK TO SAVEPOINT CHAIN_CONFIRMATION");
    } catch (const std::exception&) {  // the failure being reported says more
    }
  }

 private:
  void Run(const char* sql) {
    db::Statement statement(transaction_, sql, db::SqlParams::kNone);
    statement.Execute();
  }
  db::Transaction& transaction_;
};

}  // namespace

ChainInput::ChainInput(request::ArchiveWork& work, const ChainSettings& settings, DataRule rule, archive::ScanLog& log,
                       ReadingRecognizer& recognizer, std::string button_code)
    : work_(work),
      settings_(settings),
      rule_(rule),
      log_(log),
      recognizer_(recognizer),
      reader_{work.user_id(), work.UserSituationCode(false), std::move(button_code)} {}

archive::ReadingChain ChainInput::EnteringReadings() {
  archive::ReadingChain entering;
  log_.FindEnteringByPosition(reader_.user_id, entering);
  return entering;
}

void ChainInput::Store(archive::Reading& reading) {
  WithMessagePrefix(kLogWriteFailed, [&] { log_.UpdateOrInsert(reading); });
}

void ChainInput::StoreRefused(archive::Reading& reading, const std::string& message) {
  reading.SetStatus(archive::ReadingStatus::kInvalid);
  reading.chain_id = -1;
  reading.message = message;
  // Kept also when its text holds characters the log cannot: those are stored as '?'.
  log_.MakeStorable(reading);
  Store(reading);
}

void ChainInput::AbandonAndFail(archive::ReadingChain& readings) {
  for (const auto& reading : readings) {
    reading->SetStatus(archive::ReadingStatus::kAbandoned);
    reading->chain_id = -1;
    Store(*reading);
  }
  throw OperationError(fmt::sprintf(kAbandoned, readings.Count()));
}

void ChainInput::OpenScreen(ReadingOutcome& outcome) {
  archive::ReadingChain entering = EnteringReadings();
  if (!entering.Empty()) AbandonAndFail(entering);
  if (settings_.correlation == ChainCorrelation::kByReading1) {
    outcome.message = fmt::sprintf(kAwaitingReading, 1);
  } else if (settings_.mode == DataMode::kStandard) {
    int open_id = 0;
    outcome.message = log_.FindUnlinkedOpeningChain(reader_.user_id, open_id) ? kAwaitingClosing : kAwaitingOpening;
  } else {
    outcome.message = kAwaitingOpening;
  }
}

void ChainInput::Record(const std::string& text, ReadingOutcome& outcome) {
  archive::ReadingChain chain = EnteringReadings();
  // More entering readings than a chain holds: they are given up, and this text is not recorded.
  if (chain.Count() > ChainLength(rule_)) AbandonAndFail(chain);

  std::unique_ptr<archive::Reading> reading = NewEnteringReading(reader_, text);
  archive::ReadingChain open_chain;
  try {
    archive::ChainPositionSet placed = chain.Completion();
    if (chain.Empty()) StartChain(chain, *reading, placed);
    reading->SetPosition(NextPosition(placed, reading->CurrentPosition()));
    // A text the log would store altered could never be repeated to close its chain: it is recognised as nothing.
    if (!log_.CanStoreInput(reading->input.Str()))
      FailNotRecognized(reading->input, archive::PositionNumber(reading->CurrentPosition()));
    recognizer_.Verify(*reading, outcome.lookup, outcome.status);
    chain.Add(*reading);
    chain.SortByPosition();
    MatchOpenChain(chain, *reading, open_chain);
  } catch (const std::exception& failure) {
    StoreRefused(*reading, failure.what());
    outcome.message = reading->message.Str();
    throw;
  }
  outcome.message = reading->message.Str();
  if (CompletesChain(rule_, *reading))
    Confirm(chain, open_chain, *reading);
  else
    Store(*reading);
}

void ChainInput::StartChain(archive::ReadingChain& chain, archive::Reading& reading,
                            archive::ChainPositionSet& placed) {
  if (settings_.correlation == ChainCorrelation::kByUser) {
    const std::string& name = work_.user().user_name;
    std::unique_ptr<archive::Reading> operator_reading = NewEnteringReading(reader_, name);
    operator_reading->SetPosition(archive::ChainPosition::kReading1);
    operator_reading->message = fmt::sprintf(kReadingRecognized, 1, name);
    Store(*operator_reading);
    chain.Add(std::move(operator_reading));
    placed.Include(archive::ChainPosition::kReading1);
  } else {
    reading.SetPosition(archive::ChainPosition::kReading1);
  }
  if (!settings_.default_reading2.empty()) {
    chain.Add(recognizer_.WriteDefaultSecondReading(settings_.default_reading2, reader_, log_));
    placed.Include(archive::ChainPosition::kReading2);
  }
}

void ChainInput::MatchOpenChain(const archive::ReadingChain& chain, const archive::Reading& reading,
                                archive::ReadingChain& open_chain) {
  if (settings_.mode == DataMode::kStandard)
    FindChainToClose(chain, reading, open_chain);
  else
    CheckOpenChains(chain);
}

void ChainInput::FindChainToClose(const archive::ReadingChain& chain, const archive::Reading& reading,
                                  archive::ReadingChain& open_chain) {
  // The operator's open chain whatever the button it was opened under: its closing may be scanned under another.
  int open_id = 0;
  const bool found = settings_.correlation == ChainCorrelation::kByUser
                         ? log_.FindUnlinkedOpeningChain(reader_.user_id, open_id)
                         : log_.FindUnlinkedOpeningChain(reader_.user_id, chain.First().input, open_id);
  if (!found) return;
  log_.LoadChainByPosition(open_id, open_chain);
  // A reading beyond the open chain's length cannot repeat it either.
  const int position = archive::PositionNumber(reading.CurrentPosition());
  if (position < 1 || position > open_chain.Count() || open_chain.AtPosition(position).input != reading.input)
    FailClosingExpected(open_chain);
}

void ChainInput::CheckOpenChains(const archive::ReadingChain& chain) {
  std::vector<int> open_ids;
  const bool any = settings_.correlation == ChainCorrelation::kByUser
                       ? log_.FindUnlinkedOpeningChains(reader_.user_id, open_ids)
                       : log_.FindUnlinkedOpeningChains(reader_.user_id, chain.First().input, open_ids);
  if (!any) return;
  if (rule_ != DataRule::kZuliPrint && rule_ != DataRule::kGrenvale2)
    throw OperationError(fmt::sprintf(kModeNotHandled, std::string(ToText(DataMode::kExtra))));
  // The reading that tells chains apart: the order (DATO2) under ZuliPrint, the machine (DATO3) under Grenvale2.
  const int compared = rule_ == DataRule::kZuliPrint ? 2 : 3;
  if (chain.Count() != compared) return;
  const std::string& text = chain.AtPosition(compared).input;
  for (int open_id : open_ids) {
    archive::ReadingChain open_chain;
    log_.LoadChainByPosition(open_id, open_chain);
    if (open_chain.Count() >= compared && open_chain.AtPosition(compared).input == text)
      throw OperationError(fmt::sprintf(kAlreadyOpen, text));
  }
}

void ChainInput::Confirm(archive::ReadingChain& chain, archive::ReadingChain& open_chain, archive::Reading& reading) {
  Savepoint savepoint(log_.transaction());
  try {
    const int chain_id = log_.NextChainId();
    chain.SetStatus(archive::ReadingStatus::kConfirmed);
    chain.SetChainId(chain_id);
    if (open_chain.Empty()) {
      chain.SetChainKind(archive::ChainKind::kOpening);
    } else {
      chain.SetChainKind(archive::ChainKind::kClosing);
      chain.SetLinkedChainId(open_chain.ChainId());
      open_chain.SetLinkedChainId(chain_id);
      for (const auto& opening : open_chain) Store(*opening);
    }
    for (const auto& member : chain) Store(*member);
  } catch (const std::exception& failure) {
    savepoint.Undo();
    StoreRefused(reading, failure.what());
    throw;
  }
}

}  // namespace varnek::production
