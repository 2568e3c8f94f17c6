/*
 * Serves an operator's chain routes on the request's transaction: listing open chains, closing
 * one, listing recent closed chains, and reopening a closed one. Each route first requires chains
 * correlated by user and a working archive. Closing writes a copy of the opening chain as a new
 * closing chain, then links the two chains to each other. Reopening writes a copy of a closed
 * chain as a new, unlinked opening chain. Both run inside an OperatorTurn that is ended before the
 * response is built. The machine relay is switched off only after that, and a failure to do so
 * becomes a warning rather than an error.
 */
#include "production/chains/ChainLists.h"

#include <fmt/printf.h>

#include <algorithm>
#include <optional>

#include "archive/ScanLog.h"
#include "common/DateTime.h"
#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "db/Record.h"
#include "db/Statement.h"
#include "production/chains/ChainSettings.h"
#include "production/chains/ReadingRecognizer.h"
#include "production/chains/ScanButton.h"
#include "production/joborders/JobOrderTables.h"

namespace varnek::production {

namespace {

using request::DataRule;

// Every %d in these messages is the chain id from the request.
constexpr const char* kChainNotFound = "Catena ID %d non trovata in archivio";
constexpr const char* kNotAnOpeningChain = "La catena ID %d non è una catena di apertura";
constexpr const char* kAlreadyClosed = "La catena ID %d è già chiusa";
constexpr const char* kNotOperatorsOpenChain = "La catena ID %d non è tra le catene aperte dell'operatore";
constexpr const char* kNotOperatorsClosedChain = "La catena ID %d non è tra le catene chiuse dell'operatore";
constexpr const char* kClosingNotWritten = "Errore durante la composizione della catena di chiusura\r\n";
constexpr const char* kOpeningNotUpdated = "Errore durante l'aggiornamento della catena di apertura\r\n";
constexpr const char* kReopeningNotWritten = "Errore durante la composizione della catena di apertura\r\n";
constexpr const char* kAlreadyOpenChain =
    "C'è già una catena aperta. Prima di aprirne un'altra, è necessario chiudere quella in corso";
// The switch-off failure's own text follows this prefix in the warning, after its line break.
constexpr const char* kRelayNotSwitchedOff = "L'interruttore Shelly non è stato spento\r\n";

// What a chain route checks first: chains correlated by user only, and an archive that opens.
void RequireChainsByUser(request::ArchiveWork& work) {
  ChainSettings::Read(work.user()).RequireCorrelationByUser();
  work.archive();
}

// The chain's readings in position order; fails when there is no such chain.
archive::ReadingChain LoadExistingChain(archive::ScanLog& log, int chain_id) {
  archive::ReadingChain chain;
  // LoadChainByPosition reports false when no reading has this chain id, which becomes the "not
  // found" refusal.
  if (!log.LoadChainByPosition(chain_id, chain)) throw OperationError(fmt::sprintf(kChainNotFound, chain_id));
  return chain;
}

// The load's result is ignored: a missing chain comes back empty, and TextAt and TimeAt then give
// empty strings for it.
archive::ReadingChain LoadChainInOrder(archive::ScanLog& log, int chain_id) {
  archive::ReadingChain chain;
  log.LoadChainByPosition(chain_id, chain);
  return chain;
}

// A chain's reading at a position, when it has one.
const archive::Reading* ReadingAt(const archive::ReadingChain& chain, int position) {
  // Only the upper bound is checked, and callers ask for positions 2 to 4 only. For a chain of 3
  // readings, position 4 gives nullptr, so TextAt returns "".
  return position <= chain.Count() ? &chain.AtPosition(position) : nullptr;
}

std::string TextAt(const archive::ReadingChain& chain, int position) {
  const archive::Reading* reading = ReadingAt(chain, position);
  return reading ? reading->input.Str() : std::string();
}

std::string TimeAt(const archive::ReadingChain& chain, int position) {
  const archive::Reading* reading = ReadingAt(chain, position);
  return reading ? FormatIsoDateTimeZ(reading->timestamp) : std::string();
}

// The chain was made by the operator (under any button), with readings that are confirmed and of this kind.
bool IsOwnedConfirmedChain(const archive::ReadingChain& chain, int user_id, archive::ChainKind kind) {
  // Only the first reading is examined; the rest of the chain is taken to share its status, kind
  // and owner.
  const archive::Reading& first = chain.First();
  return first.CurrentStatus() == archive::ReadingStatus::kConfirmed && first.CurrentChainKind() == kind &&
         first.user_code == user_id;
}

// Closing applies to one of the operator's open chains: an opening chain not closed yet.
void RequireOpenChainOf(const archive::ReadingChain& chain, int user_id, int chain_id) {
  // The checks run from most to least specific, so a refusal names the first rule broken. A
  // closing chain reports "not an opening chain", a linked opening chain reports "already closed",
  // and only then is the owner compared.
  const archive::Reading& first = chain.First();
  if (first.CurrentStatus() != archive::ReadingStatus::kConfirmed ||
      first.CurrentChainKind() != archive::ChainKind::kOpening)
    throw OperationError(fmt::sprintf(kNotAnOpeningChain, chain_id));
  if (first.linked_chain_id != 0) throw OperationError(fmt::sprintf(kAlreadyClosed, chain_id));
  if (!IsOwnedConfirmedChain(chain, user_id, archive::ChainKind::kOpening))
    throw OperationError(fmt::sprintf(kNotOperatorsOpenChain, chain_id));
}

// Copies of a chain's readings as a new chain of `kind`, made now, under the first reading's situation and button.
archive::ReadingChain CopiesOf(const archive::ReadingChain& chain, archive::ChainKind kind, int new_chain_id,
                               DateTime now) {
  archive::ReadingChain copies;
  const archive::Reading& first = chain.First();
  for (const auto& reading : chain) {
    archive::Reading& copy = copies.Add(*reading);
    // The id is cleared so that each copy is written as a new row rather than over its original.
    // Status, position and linked_chain_id are carried over from the original, which is why
    // callers set the link afterwards.
    copy.id = 0;
    copy.timestamp = now;
    copy.message = "";
    copy.SetChainKind(kind);
    copy.chain_id = new_chain_id;
    // Taking the situation and button from the first reading makes every copy agree, even when the
    // originals were scanned under different buttons.
    copy.situation_code = first.situation_code;
    copy.button_code = first.button_code;
  }
  return copies;
}

// The number of characters of a UTF-8 text.
size_t CharacterCount(std::string_view text) {
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx). For example, "Né" is 3
  // bytes but 2 characters.
  return std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

// The customer of the chain's order (DATO2) and, under Grenvale2, the description of its order row (the number
// after the order's series and "_" in DATO4).
void DecodeChain(JobOrderTables& tables, DataRule rule, const archive::ReadingChain& chain, OpenChainItem& item) {
  // Under any other rule the item's decoded fields are left untouched.
  if (rule != DataRule::kZuliPrint && rule != DataRule::kGrenvale2) return;
  const std::string series = TextAt(chain, 2);
  JobOrder order;
  if (tables.FindOrderBySeries(series, order)) item.decoded1 = tables.CustomerName(order.customer_code);
  if (rule != DataRule::kGrenvale2) return;
  const std::string row_barcode = TextAt(chain, 4);
  // The byte size of the cut text is the offset past the series and its separator. For example,
  // with DATO4 "A12_7" and series "A12", cutting to 4 characters gives "A12_", so the offset is 4,
  // the rest is "7", and the row is 7. The prefix is skipped by its length and not compared with
  // the series.
  const size_t skipped = db::CutText(row_barcode, CharacterCount(series) + 1).size();
  const int row_number = StrToIntDef(std::string_view(row_barcode).substr(skipped), 0);
  // A rest that is not a number reads as 0, and no row is looked up.
  if (row_number == 0) return;
  OrderRow row;
  if (tables.FindRow(order.id, row_number, row)) item.decoded2 = row.description;
}

// The relay address of the machine in the chain's DATO3, when that machine switches its relay with its work.
std::optional<std::string> MachineRelayOf(db::Transaction& transaction, const archive::ReadingChain& chain) {
  int code = 0;
  // A chain shorter than 3 readings, or a DATO3 that is not a machine barcode, gives no relay.
  if (chain.Count() < 3 || !ParseMachineBarcode(chain.Reading3().input.Str(), code)) return std::nullopt;
  Machine machine;
  // Only a relay_on_start of exactly 1 qualifies.
  if (!JobOrderTables(transaction).FindMachine(code, machine) || machine.relay_on_start != 1) return std::nullopt;
  return machine.relay_url;
}

}  // namespace

OpenChainsResponse ListOpenChains(request::ArchiveWork& work, const ChainListRequest& request) {
  RequireChainsByUser(work);
  db::Transaction& transaction = work.transaction();
  const DataRule rule = LoadScanButton(work, request.button_code).Rule();

  OpenChainsResponse response;
  // Only Grenvale2 offers the flag1 option to the app.
  response.flag1_option = rule == DataRule::kGrenvale2;
  archive::ScanLog log(transaction);
  JobOrderTables tables(transaction);
  std::vector<int> ids;
  // The result is ignored: no open chains leaves ids empty and the response with no items. Items
  // follow the order of the returned ids.
  log.FindUnlinkedOpeningChains(request.user_id, ids);
  for (int id : ids) {
    const archive::ReadingChain chain = LoadChainInOrder(log, id);
    OpenChainItem& item = response.chains.emplace_back();
    item.id = id;
    item.reading2 = TextAt(chain, 2);
    // The time shown is that of the DATO2 reading.
    item.time = TimeAt(chain, 2);
    item.reading3 = TextAt(chain, 3);
    DecodeChain(tables, rule, chain, item);
  }
  return response;
}

Response CloseChain(request::ArchiveWork& work, OperatorLocks& locks, const RelaySwitchOff& switch_off,
                    const ChainRequest& request) {
  RequireChainsByUser(work);
  // The turn is taken before the chain is loaded, so the checks and the writes happen within the
  // one turn.
  OperatorTurn turn(locks, work);
  archive::ScanLog log(work.transaction());
  archive::ReadingChain opening = LoadExistingChain(log, request.chain_id);
  RequireOpenChainOf(opening, request.user_id, request.chain_id);

  const int closing_id = log.NextChainId();
  archive::ReadingChain closing = CopiesOf(opening, archive::ChainKind::kClosing, closing_id, work.Now());
  // The new chain gets its opening chain's id, and the opening chain gets the new id at 730. This
  // two-way link is what later lists the pair as closed.
  closing.SetLinkedChainId(opening.ChainId());
  closing.SetFlag1(request.flag1);
  WithMessagePrefix(kClosingNotWritten, [&] {
    for (const auto& reading : closing) log.UpdateOrInsert(*reading);
  });
  opening.SetLinkedChainId(closing_id);
  WithMessagePrefix(kOpeningNotUpdated, [&] {
    for (const auto& reading : opening) log.UpdateOrInsert(*reading);
  });
  const std::optional<std::string> relay =
      request.flag1 == 1 ? MachineRelayOf(work.transaction(), opening) : std::nullopt;
  turn.End();

  Response response;
  // Only a committed closing stops the machine.
  if (relay) {
    try {
      // A switch-off failure does not undo the closing; the caller receives a warning with the
      // failure's text.
      switch_off(*relay);
    } catch (const std::exception& failure) {
      response.SetWarning(kRelayNotSwitchedOff + std::string(failure.what()));
    }
  }
  return response;
}

ClosedChainsResponse ListClosedChains(request::ArchiveWork& work, const ChainListRequest& request) {
  RequireChainsByUser(work);
  db::Transaction& transaction = work.transaction();
  const DataRule rule = LoadScanButton(work, request.button_code).Rule();

  ClosedChainsResponse response;
  archive::ScanLog log(transaction);
  std::vector<int> ids;
  // A negative count is treated as 0; for example, -5 asks for no chains.
  log.FindLatestClosedChains(request.user_id, std::max(request.count, 0), ids);
  for (int id : ids) {
    const archive::ReadingChain chain = LoadChainInOrder(log, id);
    ClosedChainItem& item = response.chains.emplace_back();
    item.id = id;
    item.reading2 = TextAt(chain, 2);
    item.reading3 = TextAt(chain, 3);
    item.reading4 = TextAt(chain, 4);
    // Each rule picks the readings shown and the time. For example, ZuliPrint shows DATO3 then
    // DATO2 with DATO3's time. Tolmar chains end at DATO2, so text2 stays empty.
    switch (rule) {
      case DataRule::kZuliPrint:
        item.text1 = item.reading3;
        item.text2 = item.reading2;
        item.time = TimeAt(chain, 3);
        break;
      case DataRule::kTolmar:
        item.text1 = item.reading2;
        item.time = TimeAt(chain, 2);
        break;
      case DataRule::kGrenvale2:
        item.text1 = item.reading4;
        item.text2 = item.reading3;
        item.time = TimeAt(chain, 4);
        break;
      default:
        item.text1 = item.reading2;
        item.text2 = item.reading3;
        item.time = TimeAt(chain, 3);
        break;
    }
  }
  return response;
}

Response ReopenChain(request::ArchiveWork& work, OperatorLocks& locks, const ChainRequest& request) {
  RequireChainsByUser(work);
  OperatorTurn turn(locks, work);
  archive::ScanLog log(work.transaction());

  std::vector<int> open_ids;
  // Reopening is refused while the operator has any open chain, under any button, and this is
  // checked before the closed chain is even loaded.
  if (log.FindUnlinkedOpeningChains(request.user_id, open_ids)) throw OperationError(kAlreadyOpenChain);
  const archive::ReadingChain closed = LoadExistingChain(log, request.chain_id);
  if (!IsOwnedConfirmedChain(closed, request.user_id, archive::ChainKind::kClosing))
    throw OperationError(fmt::sprintf(kNotOperatorsClosedChain, request.chain_id));

  archive::ReadingChain reopened = CopiesOf(closed, archive::ChainKind::kOpening, log.NextChainId(), work.Now());
  // The copies carry the closed chain's link to its opening chain, so it is cleared to make the
  // new chain count as open.
  reopened.SetLinkedChainId(0);
  WithMessagePrefix(kReopeningNotWritten, [&] {
    for (const auto& reading : reopened) log.UpdateOrInsert(*reading);
  });
  turn.End();
  // An empty response signals success; the new chain's id is not returned.
  return Response();
}

}  // namespace varnek::production
