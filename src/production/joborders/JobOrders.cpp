#include "production/joborders/JobOrders.h"

#include <fmt/printf.h>

#include <optional>

#include "archive/ScanLog.h"
#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "db/Record.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "host/JsonRoutes.h"
#include "production/chains/ReadingRecognizer.h"
#include "production/joborders/JobOrderTables.h"
#include "settings/CompanySettings.h"

namespace varnek::production {

namespace {

constexpr const char* kOrderNotFound = "Commessa %s non trovata";
constexpr const char* kRowNotFound = "Lavorazione N°riga %d commessa %s non trovata in archivio";
constexpr const char* kOwnWorkOpen = "Hai già almeno una lavorazione aperta per questa commessa";
constexpr const char* kRowUpdateFailed = "Fallito aggiornamento riga %d della commessa ID %d";
constexpr const char* kWorkingUpdateFailed = "Fallito aggiornamento macchina della lavorazione %s (veicolo %d)";
constexpr const char* kGenericVehicleNotSet = "Codice veicolo generico non impostato";
constexpr const char* kGenericVehicleNotFound = "Veicolo generico %d non trovato";
constexpr const char* kNoGenericWorking = "Veicolo generico %d senza lavorazione generica per la macchina %s";
constexpr const char* kOwnRowChainAlreadyOpen =
    "Hai già una catena aperta sulla lavorazione N°riga %d della commessa %s: va chiusa prima di aprirne un'altra";
constexpr const char* kRelayNotSwitchedOn = "L'interruttore Shelly non è stato acceso\r\n";

// Company parameter (TABX, no user): the vehicle given to rows that have none when a chain is opened on them.
constexpr const char* kGenericVehicleSetting = "VarnekCodVeicGen";

// A row's opening chain as far as its closing goes: the link to the closing chain (NULL while open).
struct RowChainLink {
  int64_t closing_chain_id = 0;

  template <class V>
  void Columns(V& v) {
    v("ID_CATENA_COLL", closing_chain_id);
  }
};

// The latest confirmed opening chain whose DATO4 is a row's barcode, by any operator.
const std::string kSqlRowChain = "SELECT FIRST 1 " + db::SelectList(db::ColumnNamesOf<RowChainLink>()) +
                                 "\n"
                                 "FROM VARNEKLOG\n"
                                 "WHERE DATOINPUT=:DATOINPUT\n"
                                 "AND STATUS='CONFERMATO'\n"
                                 "AND CLASS_IN_CATENA='DATO4'\n"
                                 "AND TIPO_CATENA='APERTURA'\n"
                                 "ORDER BY ID DESC";

JobOrder RequiredOrder(JobOrderTables& tables, const std::string& series) {
  JobOrder order;
  if (!tables.FindOrderBySeries(series, order)) throw OperationError(fmt::sprintf(kOrderNotFound, series));
  return order;
}

OrderRow RequiredRow(JobOrderTables& tables, const JobOrder& order, const OrderRowMachineRequest& request) {
  OrderRow row;
  if (!tables.FindRow(order.id, request.row_number, row))
    throw OperationError(fmt::sprintf(kRowNotFound, request.row_number, request.series));
  return row;
}

// Where a row's chain stands: opened (by anyone) and, once a closing chain links it, closed.
struct RowChainState {
  bool open = false;
  bool closed = false;
  bool closed_with_option = false;  // FLAG1 1 on the closing chain
};

RowChainState ChainStateOf(db::Statement& row_chain, archive::ScanLog& log, const std::string& row_barcode) {
  RowChainState state;
  row_chain.Bind("DATOINPUT", row_barcode);
  if (!row_chain.FindFirst()) return state;
  state.open = true;
  RowChainLink link;
  db::ReadColumns(row_chain.Current(), link);
  const int64_t closing_id = link.closing_chain_id;
  if (closing_id <= 0) return state;
  state.closed = true;
  archive::ReadingChain closing;
  state.closed_with_option = log.LoadChain(static_cast<int>(closing_id), closing) && closing.FirstFlag1() == 1;
  return state;
}

// The operator has an open chain (under any button) whose reading at `position` is `text`.
bool OperatorHasOpenChainWith(archive::ScanLog& log, int user_id, int position, const std::string& text) {
  std::vector<int> chain_ids;
  log.FindUnlinkedOpeningChains(user_id, chain_ids);
  for (int chain_id : chain_ids) {
    archive::ReadingChain chain;
    log.LoadChainByPosition(chain_id, chain);
    if (chain.Count() >= position && chain.AtPosition(position).input == text) return true;
  }
  return false;
}

JobOrderRowView RowView(const OrderRow& row, const RowChainState& chain) {
  const RowNote note = row.Note();
  JobOrderRowView view;
  view.number = row.number;
  view.description = row.description;
  view.machine = note.machines.assigned;
  view.second_machine = note.machines.second;
  view.alternative_machine = note.machines.alternative;
  view.vehicle = note.vehicle;
  view.chain_open = chain.open;
  view.chain_closed = chain.closed;
  view.flag1 = chain.closed_with_option;
  return view;
}

// A row without a vehicle gets the company's generic vehicle and its working for the machine.
void GiveGenericVehicle(request::ArchiveWork& work, JobOrderTables& tables, int order_id, int row_number, int machine,
                        RowNote& note) {
  const int vehicle = StrToIntDef(Trim(settings::ReadCompanySetting(work.archive(), kGenericVehicleSetting, 0)), 0);
  if (vehicle == 0) throw OperationError(kGenericVehicleNotSet);
  std::string description;
  if (!tables.FindVehicle(vehicle, description)) throw OperationError(fmt::sprintf(kGenericVehicleNotFound, vehicle));
  VehicleWorking working;
  if (!tables.FindWorkingOfMachine(vehicle, machine, working))
    throw OperationError(fmt::sprintf(kNoGenericWorking, vehicle, std::to_string(machine)));
  note.vehicle = vehicle;
  note.working = working.code;
  note.machines.assigned = machine;
  tables.StoreRowNote(order_id, row_number, note);
}

// The four readings of a confirmed opening chain: operator, order, machine, row.
void WriteOpeningChain(archive::ScanLog& log, DateTime now, int user_id, const std::string& operator_name,
                       const OrderRowMachineRequest& request) {
  const std::string inputs[] = {operator_name, request.series, MachineBarcode(request.machine),
                                OrderRowBarcode(request.series, request.row_number)};
  const int chain_id = log.NextChainId();
  for (int position = 1; position <= 4; ++position) {
    archive::Reading reading;
    reading.timestamp = now;
    reading.user_code = user_id;
    reading.input = inputs[position - 1];
    reading.SetStatus(archive::ReadingStatus::kConfirmed);
    reading.SetPosition(archive::PositionAt(position));
    reading.chain_id = chain_id;
    reading.SetChainKind(archive::ChainKind::kOpening);
    log.UpdateOrInsert(reading);
  }
}

}  // namespace

JobOrderResponse ReadJobOrder(request::ArchiveWork& work, const JobOrderRequest& request) {
  JobOrderResponse response;
  host::KeepOnFailure keep(response);
  JobOrderTables tables(work.transaction());
  const JobOrder order = RequiredOrder(tables, request.series);
  JobOrderView& view = response.order;
  view.id = order.id;
  view.series = request.series;
  view.number = order.number;
  view.date = order.date;
  view.customer_name = tables.CustomerName(order.customer_code);
  view.quote_series = order.quote_series;

  archive::ScanLog log(work.transaction());
  db::Statement row_chain(work.transaction(), kSqlRowChain);
  for (const OrderRow& row : tables.Rows(order.id)) {
    if (TrimView(row.description).empty()) continue;
    const RowChainState chain = ChainStateOf(row_chain, log, OrderRowBarcode(request.series, row.number));
    view.rows.push_back(RowView(row, chain));
    const int vehicle = view.rows.back().vehicle;
    if (view.vehicle.empty() && vehicle > 0) tables.FindVehicle(vehicle, view.vehicle);
  }
  if (OperatorHasOpenChainWith(log, request.user_id, 2, request.series)) {
    view.own_work_open = true;
    response.SetWarning(kOwnWorkOpen);
  }
  return response;
}

MachinesResponse ListMachines(request::ArchiveWork& work, const Request&) {
  MachinesResponse response;
  JobOrderTables tables(work.transaction());
  for (const Machine& machine : tables.Machines()) response.machines.push_back({machine.code, machine.description});
  return response;
}

Response AssignRowMachine(request::ArchiveWork& work, const OrderRowMachineRequest& request) {
  RequireMachineCode(request.machine);
  JobOrderTables tables(work.transaction());
  const JobOrder order = RequiredOrder(tables, request.series);
  RowNote note = RequiredRow(tables, order, request).Note();
  const WorkingMachine before = MoveRowToMachine(
      tables, order.id, request.row_number, note, request.machine,
      [&](const DatabaseError&) { return fmt::sprintf(kRowUpdateFailed, request.row_number, order.id); },
      [&](const DatabaseError&) { return fmt::sprintf(kWorkingUpdateFailed, note.working, note.vehicle); });
  if (before == WorkingMachine::kOther) return Response(Outcome::kWarning, kWorkingKeepsOtherMachine);
  return Response(Outcome::kSuccess);
}

namespace {

// Opens the operator's chain on the row; the relay to switch on when the machine asks for it.
std::optional<std::string> OpenChainOnRow(request::ArchiveWork& work, const OrderRowMachineRequest& request) {
  JobOrderTables tables(work.transaction());
  const JobOrder order = RequiredOrder(tables, request.series);
  const OrderRow row = RequiredRow(tables, order, request);
  archive::ScanLog log(work.transaction());
  // Several operators may work one row, each with his own chain; a second open chain of the same operator on
  // the row is a repeated tap, and his closing scan could close only one of the two.
  if (OperatorHasOpenChainWith(log, request.user_id, 4, OrderRowBarcode(request.series, request.row_number)))
    throw OperationError(fmt::sprintf(kOwnRowChainAlreadyOpen, request.row_number, request.series));

  RowNote note = row.Note();
  if (!note.HasVehicle()) GiveGenericVehicle(work, tables, order.id, row.number, request.machine, note);
  Machine machine;
  const bool switch_relay = tables.FindMachine(request.machine, machine) && machine.relay_on_start == 1;
  WriteOpeningChain(log, work.Now(), request.user_id, work.user().user_name, request);
  if (!switch_relay) return std::nullopt;
  return machine.relay_url;
}

}  // namespace

Response OpenRowChain(request::ArchiveWork& work, const RelaySwitchOn& switch_on,
                      const OrderRowMachineRequest& request) {
  RequireMachineCode(request.machine);
  const std::optional<std::string> relay_url = OpenChainOnRow(work, request);
  // The relay is switched only once the chain is safe: a relay that fails or does not answer costs a warning,
  // never the chain. The relay may take its time: the call holds no attachment.
  work.Release();
  if (relay_url) {
    try {
      switch_on(*relay_url);
    } catch (const std::exception& failure) {
      return Response(Outcome::kWarning, kRelayNotSwitchedOn + std::string(failure.what()));
    }
  }
  return Response(Outcome::kSuccess);
}

}  // namespace varnek::production
