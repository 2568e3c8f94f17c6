/*
 * Serves the three app requests of the four-reading chain, all inside the request's transaction.
 * CheckChain reads the chain settings and uses FindOperatorChains to load the operator's entering
 * readings and any unlinked opening chain they would close. It takes the order from reading 2 and
 * the machine from reading 3. When closing, it matches the opening chain's fourth reading against
 * the barcodes of the rows fitting that machine. ListOrderRows returns RowsFitting for the machine
 * and for no machine. CorrectRowMachine requires the row note's working and vehicle tags, then
 * lets MoveRowToMachine rewrite the row. Database failures become messages with the cause
 * appended.
 */
#include "production/chains/WorkCorrection.h"

#include <fmt/printf.h>

#include "archive/ScanLog.h"
#include "common/Exceptions.h"
#include "host/JsonRoutes.h"
#include "production/chains/ChainSettings.h"
#include "production/chains/ReadingRecognizer.h"
#include "production/chains/RowNote.h"
#include "production/joborders/JobOrderTables.h"

namespace varnek::production {

namespace {

constexpr const char* kTooFewReadings =
    "Catena incompleta: %d letture entranti, ne servono almeno %d per verificare la lavorazione";
constexpr const char* kOrderNotFound = "Commessa non trovata in archivio";
constexpr const char* kNoWorkableRows = "Nessuna lavorazione individuata nella commessa";
constexpr const char* kRowNotFound = "Lavorazione commessa non trovata in archivio";
constexpr const char* kIncompleteReferences =
    "Riferimenti incompleti nella lavorazione commessa (tag \"LAVO\" e/o \"VEIC\" nelle note riga)";
constexpr const char* kRowUpdateFailed = "Fallito aggiornamento lavorazione commessa\r\n";
constexpr const char* kWorkingUpdateFailed = "Fallito aggiornamento lavorazione veicolo\r\n";

// The operator's entering readings and, when they would close one of his open chains, that chain. The
// entering chain's kind says which (in memory only).
struct OperatorChains {
  archive::ReadingChain entering;
  archive::ReadingChain opening;
};

// Throws before any chain search when there are too few entering readings. For example, two
// readings in standard mode report "2 ... almeno 3".
OperatorChains FindOperatorChains(archive::ScanLog& log, const ChainSettings& settings, int user_id,
                                  const std::string& reading1) {
  OperatorChains chains;
  log.FindEntering(user_id, chains.entering);
  // The check reads DATO2 and DATO3 of the entering readings (only DATO2 in extra mode).
  const int needed = settings.mode == DataMode::kExtra ? 2 : 3;
  if (chains.entering.Count() < needed)
    throw OperationError(fmt::sprintf(kTooFewReadings, chains.entering.Count(), needed));

  // By-user correlation searches all of the user's unlinked opening chains. Otherwise the search
  // is narrowed by reading1, the operator name from the request.
  const bool by_user = settings.correlation == ChainCorrelation::kByUser;
  int opening_id = 0;
  bool found = false;
  // Standard mode gets at most one candidate straight from the log. The other modes load each
  // candidate and take the first whose second reading (the job order) equals the entering one.
  // Candidates with fewer than two readings are skipped.
  if (settings.mode == DataMode::kStandard) {
    found = by_user ? log.FindUnlinkedOpeningChain(user_id, opening_id)
                    : log.FindUnlinkedOpeningChain(user_id, reading1, opening_id);
  } else {
    std::vector<int> open_ids;
    if (by_user)
      log.FindUnlinkedOpeningChains(user_id, open_ids);
    else
      log.FindUnlinkedOpeningChains(user_id, reading1, open_ids);
    const std::string& order = chains.entering.Reading2().input;
    for (int chain_id : open_ids) {
      archive::ReadingChain candidate;
      log.LoadChain(chain_id, candidate);
      if (candidate.Count() >= 2 && candidate.Reading2().input == order) {
        opening_id = chain_id;
        found = true;
        break;
      }
    }
  }
  // When nothing is found, `opening` stays empty, and CheckChain then reads no fourth reading from
  // it.
  if (found) log.LoadChain(opening_id, chains.opening);
  chains.entering.SetChainKind(found ? archive::ChainKind::kClosing : archive::ChainKind::kOpening);
  return chains;
}

// The workable rows of the order whose machines fit `machine` (0: rows without any machine).
std::vector<OrderRowChoice> RowsFitting(JobOrderTables& tables, int order_id, int machine) {
  JobOrder order;
  if (!tables.FindOrderById(order_id, order)) throw OperationError(kOrderNotFound);
  const std::vector<OrderRow> rows = tables.WorkableRows(order_id);
  if (rows.empty()) throw OperationError(kNoWorkableRows);
  std::vector<OrderRowChoice> fitting;
  for (const OrderRow& row : rows)
    if (row.Note().machines.Fits(machine))
      fitting.push_back({row.number, row.description, OrderRowBarcode(order.series, row.number)});
  return fitting;
}

// The prefixes end in "\r\n", so the database message follows on its own line.
std::string WithCause(const char* prefix, const DatabaseError& failure) { return prefix + std::string(failure.what()); }

}  // namespace

ChainCheckResponse CheckChain(request::ArchiveWork& work, const ChainCheckRequest& request) {
  ChainCheckResponse response;
  host::KeepOnFailure keep(response);
  const ChainSettings settings = ChainSettings::Read(work.user());
  archive::ScanLog log(work.transaction());
  const OperatorChains chains = FindOperatorChains(log, settings, request.user_id, request.operator_name);

  JobOrderTables tables(work.transaction());
  JobOrder order;
  // The order is found by the series text scanned as reading 2. When not found, order_id stays 0.
  if (tables.FindOrderBySeries(chains.entering.Reading2().input, order)) response.order_id = order.id;
  int machine = 0;
  // A missing third reading or one that is not a machine barcode leaves machine at 0. RowsFitting
  // then takes only rows without any machine.
  if (chains.entering.Count() >= 3 && ParseMachineBarcode(chains.entering.Reading3().input.Str(), machine))
    response.machine = machine;

  if (chains.entering.CurrentChainKind() == archive::ChainKind::kClosing) {
    response.closing = true;
    // row_to_close is set only when a fitting row's barcode equals the opening chain's fourth
    // reading. Otherwise it keeps its empty value.
    const std::string open_row = chains.opening.Count() >= 4 ? chains.opening.Reading4().input.Str() : "";
    for (const OrderRowChoice& row : RowsFitting(tables, response.order_id, response.machine)) {
      if (row.barcode != open_row) continue;
      response.row_to_close = row;
      break;
    }
  }
  return response;
}

OrderRowsResponse ListOrderRows(request::ArchiveWork& work, const OrderRowsRequest& request) {
  OrderRowsResponse response;
  host::KeepOnFailure keep(response);
  JobOrderTables tables(work.transaction());
  // Both lists are always computed so both counts are returned. For example, with 3 rows on
  // machine 12 and 1 without a machine, the counts are 3 and 1, and machine_assigned decides which
  // list is sent.
  std::vector<OrderRowChoice> with_machine = RowsFitting(tables, request.order_id, request.machine);
  std::vector<OrderRowChoice> without_machine = RowsFitting(tables, request.order_id, 0);
  response.with_machine = static_cast<int>(with_machine.size());
  response.without_machine = static_cast<int>(without_machine.size());
  response.rows = request.machine_assigned ? std::move(with_machine) : std::move(without_machine);
  return response;
}

Response CorrectRowMachine(request::ArchiveWork& work, const RowMachineCorrectionRequest& request) {
  RequireMachineCode(request.machine);
  JobOrderTables tables(work.transaction());
  OrderRow row;
  if (!tables.FindRow(request.order_id, request.row_number, row)) throw OperationError(kRowNotFound);
  RowNote note = row.Note();
  // The move also touches the vehicle working, so a note lacking the LAVO or VEIC tag is refused
  // before anything is written.
  if (!note.HasWorking() || !note.HasVehicle()) throw OperationError(kIncompleteReferences);
  const WorkingMachine before = MoveRowToMachine(
      tables, request.order_id, request.row_number, note, request.machine,
      [](const DatabaseError& failure) { return WithCause(kRowUpdateFailed, failure); },
      [](const DatabaseError& failure) { return WithCause(kWorkingUpdateFailed, failure); });
  // When the working was already on another machine, the row is still moved but the answer is a
  // warning instead of success.
  if (before == WorkingMachine::kOther) return Response(Outcome::kWarning, kWorkingKeepsOtherMachine);
  return Response(Outcome::kSuccess);
}

}  // namespace varnek::production
