/*
 * Implements the job order tables. Each query or update is one db::Statement built in the
 * constructor on the caller's transaction, bound with the call's values and read with
 * db::ReadFirst or db::ReadAll. The select lists for customers and order rows come from the
 * Columns of Customer and OrderRow, so a column added there widens these queries. MoveRowToMachine
 * joins the pieces for the routes: it stores the row note, finds the note's vehicle working and
 * gives the working the machine only when it has none. Database failures in those writes become
 * the route's own messages.
 */
#include "production/joborders/JobOrderTables.h"

#include <fmt/printf.h>

#include "db/RecordQueries.h"
#include "db/Row.h"
#include "db/Transaction.h"

namespace varnek::production {

namespace {

constexpr const char* kWorkingNotFound = "Lavorazione veicolo non trovata in archivio";
constexpr const char* kNegativeMachine = "Codice macchina %d non valido: deve essere 0 (nessuna macchina) o maggiore";

constexpr const char* kSqlOrderBySeries = "SELECT * FROM ORDC WHERE SERDOC=:SERDOC";
constexpr const char* kSqlOrderById = "SELECT * FROM ORDC WHERE ID=:ID";
const std::string kSqlCustomer =
    "SELECT " + db::SelectList(db::ColumnNamesOf<Customer>()) + " FROM CLIENTI WHERE CODICE=:CODICE";
constexpr const char* kSqlRows = "SELECT * FROM RIGHEORDC WHERE CODICEDOCUMENTO=:CODICEDOCUMENTO ORDER BY NRIGA";
const std::string kOrderRowColumns = db::SelectList(db::ColumnNamesOf<OrderRow>());
// ABS lets negative values count as well: a row of -2 pieces at 10 is workable, while a row priced
// 0 is not.
const std::string kSqlWorkableRows = "SELECT " + kOrderRowColumns +
                                     " FROM RIGHEORDC WHERE CODICEDOCUMENTO=:CODICEDOCUMENTO AND "
                                     "ABS(QUANTITAINCIFRE)>0 AND ABS(PREZZOUNITARIO)>0 ORDER BY NRIGA";
const std::string kSqlRow =
    "SELECT " + kOrderRowColumns + " FROM RIGHEORDC WHERE CODICEDOCUMENTO=:CODICEDOCUMENTO AND NRIGA=:NRIGA";
constexpr const char* kSqlUpdateNote =
    "UPDATE RIGHEORDC SET NOTE=:NOTE WHERE CODICEDOCUMENTO=:CODICEDOCUMENTO AND NRIGA=:NRIGA";
constexpr const char* kSqlVehicle = "SELECT * FROM RET_VEICOLI WHERE CODICE=:CODICE";
constexpr const char* kSqlVehicleWorking =
    "SELECT * FROM RET_LAVORAZ WHERE CODICEVEICOLO=:CODICEVEICOLO AND CODICE=:CODICE";
constexpr const char* kSqlWorkingOfMachine =
    "SELECT * FROM RET_LAVORAZ WHERE CODICEVEICOLO=:CODICEVEICOLO AND CODICEMACCHINARIO=:CODICEMACCHINARIO";
constexpr const char* kSqlUpdateWorkingMachine =
    "UPDATE RET_LAVORAZ SET CODICEMACCHINARIO=:CODICEMACCHINARIO WHERE CODICEVEICOLO=:CODICEVEICOLO AND "
    "CODICE=:CODICE";
// ORDER BY 1 sorts by the first column of RET_MACCHINARI.
constexpr const char* kSqlMachines = "SELECT * FROM RET_MACCHINARI ORDER BY 1";
constexpr const char* kSqlMachine = "SELECT * FROM RET_MACCHINARI WHERE CODICE=:CODICE";

// Runs a write; a database failure is raised again in the route's words.
template <class Write>
void Worded(const FailureWording& wording, Write&& write) {
  // Only DatabaseError is reworded; an OperationError or any other exception thrown by write
  // passes through unchanged.
  try {
    write();
  } catch (const DatabaseError& failure) {
    throw OperationError(wording(failure));
  }
}

}  // namespace

WorkingMachine CompareMachine(const VehicleWorking& working, int machine) {
  // A working with machine 0 counts as unassigned whatever machine is asked, so a working on 0
  // compared with machine 0 gives kUnassigned, not kSame.
  if (working.machine == 0) return WorkingMachine::kUnassigned;
  return working.machine == machine ? WorkingMachine::kSame : WorkingMachine::kOther;
}

// All thirteen statements are built once per JobOrderTables, so a route that keeps one object
// reuses them across calls.
JobOrderTables::JobOrderTables(db::Transaction& transaction)
    : order_by_series_(transaction, kSqlOrderBySeries),
      order_by_id_(transaction, kSqlOrderById),
      customer_(transaction, kSqlCustomer),
      rows_(transaction, kSqlRows),
      workable_rows_(transaction, kSqlWorkableRows),
      row_(transaction, kSqlRow),
      update_note_(transaction, kSqlUpdateNote),
      vehicle_(transaction, kSqlVehicle),
      vehicle_working_(transaction, kSqlVehicleWorking),
      working_of_machine_(transaction, kSqlWorkingOfMachine),
      update_working_machine_(transaction, kSqlUpdateWorkingMachine),
      machines_(transaction, kSqlMachines),
      machine_(transaction, kSqlMachine) {}

bool JobOrderTables::FindOrderBySeries(const std::string& series, JobOrder& order) {
  order_by_series_.Bind("SERDOC", series);
  return db::ReadFirst(order_by_series_, order);
}

bool JobOrderTables::FindOrderById(int order_id, JobOrder& order) {
  order_by_id_.Bind("ID", order_id);
  return db::ReadFirst(order_by_id_, order);
}

std::string JobOrderTables::CustomerName(const std::string& customer_code) {
  // An order without a customer is not looked up: the empty text would not even convert to a numeric code.
  if (customer_code.empty()) return {};
  customer_.Bind("CODICE", customer_code);
  Customer customer;
  // The result of ReadFirst is ignored: with no matching customer the default Customer keeps an
  // empty name, which is what is returned.
  db::ReadFirst(customer_, customer);
  return customer.name;
}

std::vector<OrderRow> JobOrderTables::Rows(int order_id) {
  rows_.Bind("CODICEDOCUMENTO", order_id);
  return db::ReadAll<OrderRow>(rows_);
}

std::vector<OrderRow> JobOrderTables::WorkableRows(int order_id) {
  workable_rows_.Bind("CODICEDOCUMENTO", order_id);
  return db::ReadAll<OrderRow>(workable_rows_);
}

bool JobOrderTables::FindRow(int order_id, int row_number, OrderRow& row) {
  row_.Bind("CODICEDOCUMENTO", order_id).Bind("NRIGA", row_number);
  return db::ReadFirst(row_, row);
}

void JobOrderTables::StoreRowNote(int order_id, int row_number, const RowNote& note) {
  // Only NOTE changes; the row is matched by the same document and row number key that FindRow
  // uses.
  update_note_.Bind("NOTE", note.ToText()).Bind("CODICEDOCUMENTO", order_id).Bind("NRIGA", row_number);
  update_note_.Execute();
}

bool JobOrderTables::FindVehicle(int vehicle, std::string& description) {
  vehicle_.Bind("CODICE", vehicle);
  Vehicle found;
  // description is left as it was when no vehicle is found, so ReadJobOrder's empty vehicle text
  // stays empty and a later row's vehicle is tried.
  if (!db::ReadFirst(vehicle_, found)) return false;
  description = found.description;
  return true;
}

bool JobOrderTables::FindVehicleWorking(int vehicle, const std::string& working, VehicleWorking& found) {
  vehicle_working_.Bind("CODICEVEICOLO", vehicle).Bind("CODICE", working);
  return db::ReadFirst(vehicle_working_, found);
}

bool JobOrderTables::FindWorkingOfMachine(int vehicle, int machine, VehicleWorking& found) {
  // With several workings on one machine, the query has no ORDER BY, so which one comes first is
  // up to the database.
  working_of_machine_.Bind("CODICEVEICOLO", vehicle).Bind("CODICEMACCHINARIO", machine);
  return db::ReadFirst(working_of_machine_, found);
}

void JobOrderTables::AssignWorkingMachine(int vehicle, const std::string& working, int machine) {
  update_working_machine_.Bind("CODICEMACCHINARIO", machine).Bind("CODICEVEICOLO", vehicle).Bind("CODICE", working);
  update_working_machine_.Execute();
}

std::vector<Machine> JobOrderTables::Machines() { return db::ReadAll<Machine>(machines_); }

bool JobOrderTables::FindMachine(int code, Machine& machine) {
  machine_.Bind("CODICE", code);
  return db::ReadFirst(machine_, machine);
}

void RequireMachineCode(int machine) {
  // For example, machine -5 fails with a message naming -5, while 0 passes and means no machine.
  if (machine < 0) throw OperationError(fmt::sprintf(kNegativeMachine, machine));
}

WorkingMachine MoveRowToMachine(JobOrderTables& tables, int order_id, int row_number, RowNote& note, int machine,
                                const FailureWording& note_failed, const FailureWording& working_failed) {
  // The caller's note is changed before the write, so it shows the new assigned machine even when
  // storing fails.
  note.machines.assigned = machine;
  // The note is stored before the working is looked up: when the working is missing, the note's
  // write is still in the transaction and the caller's rollback must undo it.
  Worded(note_failed, [&] { tables.StoreRowNote(order_id, row_number, note); });
  VehicleWorking working;
  if (!tables.FindVehicleWorking(note.vehicle, note.working, working)) throw OperationError(kWorkingNotFound);
  const WorkingMachine state = CompareMachine(working, machine);
  // A working already on the same or another machine is left alone; kOther lets the caller warn
  // with kWorkingKeepsOtherMachine, as AssignRowMachine does.
  if (state == WorkingMachine::kUnassigned)
    Worded(working_failed, [&] { tables.AssignWorkingMachine(note.vehicle, note.working, machine); });
  return state;
}

}  // namespace varnek::production
