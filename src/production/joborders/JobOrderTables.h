#pragma once
// The management system's job orders and what production hangs on them, as the job order routes read and
// correct them: orders (ORDC) and their rows (RIGHEORDC), customers, vehicles (RET_VEICOLI), vehicle workings
// (RET_LAVORAZ) and machines (RET_MACCHINARI). Works in the caller's transaction; statements are prepared on
// first use and reused. Database errors are not caught. Look-ups by texts a client sent match nothing when the
// text does not fit its column.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "common/Exceptions.h"
#include "db/Record.h"
#include "db/Statement.h"
#include "production/chains/RowNote.h"

namespace varnek::db {
class Transaction;
}

namespace varnek::production {

// A job order (ORDC).
struct JobOrder {
  int32_t id = 0;
  std::string series;  // SERDOC, what the order's barcode carries
  std::string number;
  DateTime date;
  std::string customer_code;
  std::string quote_series;  // INFO3: the quote the order came from

  template <class V>
  void Columns(V& v) {
    v("ID", id, db::kKeyColumn);
    v("SERDOC", series);
    v("NDOCUMENTO", number);
    v("DATADOCUMENTO", date, db::kDateColumn);
    v("CODICECLIENTE", customer_code);
    v("INFO3", quote_series);
  }
};

// A customer (CLIENTI) by code and name.
struct Customer {
  std::string code;
  std::string name;

  template <class V>
  void Columns(V& v) {
    v("CODICE", code);
    v("RAGSOC", name);
  }
};

// A row of a job order (RIGHEORDC): one working to be done, linked by its note.
struct OrderRow {
  int32_t number = 0;
  std::string description;
  std::string note;

  RowNote Note() const { return RowNote::Parse(note); }

  template <class V>
  void Columns(V& v) {
    v("NRIGA", number);
    v("DESCRIZIONE", description);
    v("NOTE", note);
  }
};

// A vehicle (RET_VEICOLI).
struct Vehicle {
  int32_t code = 0;
  std::string description;

  template <class V>
  void Columns(V& v) {
    v("CODICE", code);
    v("DESCRIZIONE", description);
  }
};

// A working of a vehicle (RET_LAVORAZ) and the machine assigned to it (0: none).
struct VehicleWorking {
  int32_t vehicle = 0;
  std::string code;
  int32_t machine = 0;

  template <class V>
  void Columns(V& v) {
    v("CODICEVEICOLO", vehicle);
    v("CODICE", code);
    v("CODICEMACCHINARIO", machine);
  }
};

// A machine (RET_MACCHINARI), its relay and its job-file service.
struct Machine {
  int32_t code = 0;
  std::string description;
  int32_t relay_on_start = 0;  // 1: the relay is switched on when work starts on the machine
  std::string relay_url;
  std::string service_url;  // the machine-side service that exchanges job files
  std::string file_mode;    // how that service handles files

  template <class V>
  void Columns(V& v) {
    v("CODICE", code);
    v("DESCRIZIONE", description);
    v("ATTIVASHELLYSUSTARTLAV", relay_on_start);
    v("SHELLY_URL", relay_url);
    v("VARNEK_ADD_URL", service_url);
    v("MODO_GESTIONE_FILE", file_mode);
  }
};

// How a vehicle working's machine stands against the machine an operator wants for it.
enum class WorkingMachine { kUnassigned, kSame, kOther };
WorkingMachine CompareMachine(const VehicleWorking& working, int machine);

class JobOrderTables {
 public:
  explicit JobOrderTables(db::Transaction& transaction);
  JobOrderTables(const JobOrderTables&) = delete;
  JobOrderTables& operator=(const JobOrderTables&) = delete;

  bool FindOrderBySeries(const std::string& series, JobOrder& order);
  bool FindOrderById(int order_id, JobOrder& order);
  // The customer's RAGSOC; empty when there is no such customer.
  std::string CustomerName(const std::string& customer_code);

  // Every row of the order, by row number.
  std::vector<OrderRow> Rows(int order_id);
  // The rows with a quantity and a unit price (both non-zero), by row number.
  std::vector<OrderRow> WorkableRows(int order_id);
  bool FindRow(int order_id, int row_number, OrderRow& row);
  void StoreRowNote(int order_id, int row_number, const RowNote& note);

  // RET_VEICOLI.DESCRIZIONE; false when there is no such vehicle.
  bool FindVehicle(int vehicle, std::string& description);
  bool FindVehicleWorking(int vehicle, const std::string& working, VehicleWorking& found);
  // The vehicle's working done by the machine (the first found).
  bool FindWorkingOfMachine(int vehicle, int machine, VehicleWorking& found);
  void AssignWorkingMachine(int vehicle, const std::string& working, int machine);

  // Every machine, by code.
  std::vector<Machine> Machines();
  bool FindMachine(int code, Machine& machine);

 private:
  db::Statement order_by_series_, order_by_id_, customer_, rows_, workable_rows_, row_, update_note_, vehicle_,
      vehicle_working_, working_of_machine_, update_working_machine_, machines_, machine_;
};

// Both job order screens warn with this when a row moves to a machine but its vehicle working keeps another.
inline constexpr const char* kWorkingKeepsOtherMachine =
    "La lavorazione commessa è stata aggiornata ma la lavorazione veicolo no perché ha già un'altra macchina "
    "assegnata";

// A machine code an operator may give a row or a chain: 0 (none) or above. A negative code would be written into
// the row note as "MACC:-5", which reads back as alternative machine 5. Fails with a message naming the code.
void RequireMachineCode(int machine);

// How a route words a database failure of one of its writes.
using FailureWording = std::function<std::string(const DatabaseError&)>;

// Makes `machine` the assigned machine of the row's note (stored at once) and, when the vehicle working of the
// note has no machine yet, the working's too; returns how the working's machine stood. A database failure of
// the note's or the working's write is raised as an OperationError worded by `note_failed` / `working_failed`;
// a note whose vehicle working does not exist fails with "Lavorazione veicolo non trovata in archivio".
WorkingMachine MoveRowToMachine(JobOrderTables& tables, int order_id, int row_number, RowNote& note, int machine,
                                const FailureWording& note_failed, const FailureWording& working_failed);

}  // namespace varnek::production
