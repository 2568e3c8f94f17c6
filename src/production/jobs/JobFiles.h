#pragma once
// What job acquisition and the machine-file routes share: orders and their customers, machines, the folders and
// names of stored job files, and the light-log entries that record each transfer.
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "archive/LightLog.h"
#include "common/DateTime.h"
#include "db/Record.h"
#include "production/joborders/JobOrderTables.h"
#include "production/jobs/MachineService.h"
#include "request/ArchiveWork.h"
#include "request/ButtonConfig.h"
#include "settings/Environment.h"

namespace varnek::db {
class Transaction;
}

namespace varnek::production {

// A customer as the routes answer it.
struct CustomerItem {
  std::string code;
  std::string name;

  template <class V>
  void Fields(V& v) {
    v("Codice", code);
    v("RagSoc", name);
  }
};

struct OrderAndCustomer {
  JobOrder order;
  Customer customer;
};

// The order of a series code and its customer. Fails (OperationError) when the order is missing or has no
// customer, and when the customer is missing or has no name.
OrderAndCustomer FindOrderAndCustomer(db::Transaction& transaction, const std::string& order_code);

// The machine of a number, fit for a transfer. Fails (OperationError) when it is missing, has no service
// address, or no file-handling mode or one that is none of the modes.
Machine FindTransferMachine(db::Transaction& transaction, int number);
// Every machine by its code.
std::vector<Machine> ListMachines(db::Transaction& transaction);

// The folder under which a button files job files: its IMAGEPATH, or the folder "scan" beside the program when
// the button has none (a missing control row reads as an empty one).
std::string RoutingRootOf(const request::ButtonConfig& button, const settings::Environment& environment);
bool FolderExists(const std::string& folder);
bool FileExists(const std::string& path);
// Creates the folder (one level) unless it exists; false when it cannot.
bool CreateFolderIfMissing(const std::string& folder);

// The customer's folder under the root: "<code> - <name>", the name without line breaks (each becomes a blank)
// and without the characters no file name may hold. Fails when the code would leave the folder.
std::string CustomerFolder(const std::string& root, const Customer& customer);
// A folder below `folder` named `name`; fails (OperationError) when the name would leave the folder.
std::string SubFolder(const std::string& folder, const std::string& name);

// The name a job file is stored under: the service's name without its extension, "-", the time
// ("yyyymmddhhnnsszzz"), "-", the user code in four digits, ".zip". Fails (OperationError) when the service's
// name is not a plain file name.
std::string StoredJobFileName(const std::string& service_name, DateTime time, int user_code);
// Fails (OperationError) when the name is not a plain file name.
void CheckPlainFileName(const std::string& name);

// Writes the bytes to the file, replacing it; fails with "Fallita creazione file %s".
void WriteJobFile(const std::string& path, const std::string& bytes);

// The destination (source) of a transfer recorded in the entry. A folder or name longer than its column is
// refused (OperationError): a path cut to the column would name a file no list finds.
void SetDestination(archive::LightLogEntry& entry, const std::string& folder, const std::string& name);
void SetSource(archive::LightLogEntry& entry, const std::string& folder, const std::string& name);

// Takes the stored file of a light-log entry (its destination) as the source of the transfer in `entry` and
// returns its full name. Fails (OperationError) when there is no such entry, its name is not a plain file name or
// the file is gone.
std::string StoredJobFile(archive::LightLog& log, int log_id, archive::LightLogEntry& entry);

// Writes the entry of a transfer that succeeded and commits the work; a failure is reported (OperationError), since a
// transfer without its entry is never listed or sent on. The file a fetch stored (`stored_file`, when not empty)
// is removed then: nothing could find it.
void RecordTransfer(archive::LightLog& log, archive::LightLogEntry& entry, request::ArchiveWork& work,
                    const std::string& stored_file = {});
// Writes the entry of a transfer that failed, with the failure's message, and commits it, so that it stays when
// the failure then fails the work. A failure to write it is left unsaid: the transfer's own failure is what the
// caller reports.
void RecordFailedTransfer(archive::LightLog& log, archive::LightLogEntry& entry, request::ArchiveWork& work,
                          const std::exception& failure);
// A new entry of the light log: now, by the user, about the order (and machine), accepted until it fails.
archive::LightLogEntry NewTransferEntry(DateTime now, int user_code, const std::string& order_code,
                                        archive::TransferKind kind, int machine_number = 0);

}  // namespace varnek::production
