/*
 * Serves the machine-file routes: an order lookup, the machine list, the list of fetched files,
 * and the two transfers. A fetch builds its light-log entry first and checks the machine, root
 * folder and order. It then makes the customer's folder and the order folder below it, asks the
 * machine's service for the job file and writes it under a name stamped with the entry's time and
 * user. A send reads back a file stored by an earlier fetch, checks that it lies under the root,
 * hands it to the service, and records a failed transfer before rethrowing.
 */
#include "production/jobs/MachineFiles.h"

#include <fmt/printf.h>

#include "common/Exceptions.h"
#include "common/FileContent.h"
#include "common/FileNames.h"
#include "request/ButtonConfig.h"

namespace varnek::production {

namespace {

constexpr const char* kRootNotFound = "Percorso radice \"%s\" non trovato";
constexpr const char* kFolderNotCreated = "Fallita creazione percorso \"%s\"";
constexpr const char* kOutsideRoot = "File %s fuori dal percorso radice \"%s\"";

// The root folder of the button in the user's own situation; it must exist.
std::string RootFolder(request::ArchiveWork& work, const std::string& button_code) {
  request::ButtonConfig button;  // a missing row has no folder of its own
  // UserSituationCode(false) keeps a zero situation as zero. FindButton's false result is ignored,
  // so an absent row stays default and RoutingRootOf falls back to its own folder.
  work.FindButton(work.UserSituationCode(false), button_code, button);
  const std::string root = RoutingRootOf(button, work.environment());
  if (!FolderExists(root)) throw OperationError(fmt::sprintf(kRootNotFound, root));
  return root;
}

// The archive is opened before anything else is checked, as every route of the family does.
archive::LightLogEntry NewEntry(request::ArchiveWork& work, const MachineFileRequest& request,
                                archive::TransferKind kind) {
  work.archive();
  return NewTransferEntry(work.Now(), work.user().user_code, request.order_code, kind, request.machine_number);
}

}  // namespace

OrderResponse FindOrder(request::ArchiveWork& work, const OrderRequest& request) {
  const OrderAndCustomer found = FindOrderAndCustomer(work.transaction(), request.order_code);
  OrderResponse response;
  response.data = {found.order.id,
                   found.order.series,
                   found.order.date,
                   found.order.number,
                   {found.customer.code, found.customer.name}};
  return response;
}

MachinesResponse ListTransferMachines(request::ArchiveWork& work, const Request&) {
  MachinesResponse response;
  for (const Machine& machine : ListMachines(work.transaction()))
    response.machines.push_back({machine.code, machine.description});
  return response;
}

MachineFilesResponse ListMachineFiles(request::ArchiveWork& work, const MachineFileRequest& request) {
  // These three calls run only for their checks: the root must exist and the order, its customer
  // and the machine must be found, or the route fails before listing anything.
  RootFolder(work, request.button_code);
  FindOrderAndCustomer(work.transaction(), request.order_code);
  FindTransferMachine(work.transaction(), request.machine_number);
  archive::LightLogEntries fetched;
  // Only accepted export entries of this order and machine are loaded. An entry whose stored file
  // is no longer on disk is left out of the answer.
  archive::LightLog(work.transaction())
      .Load(request.order_code, request.machine_number, archive::TransferKind::kExportJob,
            archive::TransferStatus::kAccepted, fetched);
  MachineFilesResponse response;
  for (const auto& entry : fetched) {
    if (FileExists(entry->DestinationFile()))
      response.files.push_back({entry->id, FormatIsoDateTime(entry->timestamp), entry->destination_name.Str()});
  }
  return response;
}

Response FetchFromMachine(request::ArchiveWork& work, http::Client& outside, const MachineFileRequest& request) {
  // The entry is built first because its timestamp and user code later name the stored file.
  archive::LightLogEntry entry = NewEntry(work, request, archive::TransferKind::kExportJob);
  const Machine machine = FindTransferMachine(work.transaction(), request.machine_number);
  const std::string root = RootFolder(work, request.button_code);
  const OrderAndCustomer found = FindOrderAndCustomer(work.transaction(), request.order_code);
  const std::string customer_folder = CustomerFolder(root, found.customer);
  // For series "AB" and machine 3 the order folder is named "AB_3", below the customer's folder.
  const std::string folder =
      SubFolder(customer_folder, found.order.series + "_" + std::to_string(request.machine_number));
  SetDestination(entry, folder, {});  // a folder the log cannot hold is refused before anything is made
  // The customer folder is made before the order folder because CreateFolderIfMissing makes only
  // one level.
  for (const std::string& level : {customer_folder, folder}) {
    if (!CreateFolderIfMissing(level)) throw OperationError(fmt::sprintf(kFolderNotCreated, level));
  }

  // A service failure propagates from here with no light-log entry written, whereas SendToMachine
  // records its failures.
  const ExportedJob job = MachineService(outside, machine.service_url, ErrorAnswerWording::kServiceMessage)
                              .ExportJob(request.order_code, machine.file_mode);
  const std::string name = StoredJobFileName(job.file_name, entry.timestamp, entry.user_code);
  // The destination is set again now that the file name is known; the first call only checked the
  // folder against its column.
  SetDestination(entry, folder, name);
  const std::string path = JoinPath(folder, name);
  WriteJobFile(path, job.bytes);
  archive::LightLog log(work.transaction());
  // Passing the path lets RecordTransfer remove the written file if the entry cannot be recorded.
  RecordTransfer(log, entry, work, path);
  return Response(Outcome::kSuccess);
}

Response SendToMachine(request::ArchiveWork& work, http::Client& outside, const MachineFileRequest& request) {
  archive::LightLogEntry entry = NewEntry(work, request, archive::TransferKind::kImportJob);
  // The log is made outside the try so that the catch can record the failure with it.
  archive::LightLog log(work.transaction());
  try {
    const Machine machine = FindTransferMachine(work.transaction(), request.machine_number);
    const std::string root = RootFolder(work, request.button_code);
    // Light-log rows are written by other programs too: only a file filed under the root is sent.
    const std::string file = StoredJobFile(log, request.log_id, entry);
    if (!IsReallyInside(file, root)) throw OperationError(fmt::sprintf(kOutsideRoot, file, root));
    // The service receives the entry's source name, which StoredJobFile filled, not the full
    // stored path.
    MachineService(outside, machine.service_url, ErrorAnswerWording::kServiceMessage)
        .ImportJob(entry.source_name, ReadFileInMemory(file));
  } catch (const std::exception& failure) {
    // The entry keeps the outcome; the answer says it too.
    RecordFailedTransfer(log, entry, work, failure);
    // The exception is rethrown so the route still fails and answers through kStatusZero, while
    // the committed failed entry stays.
    throw;
  }
  // This is reached only when the service accepted the file. No stored file is passed, so nothing
  // is removed if recording fails.
  RecordTransfer(log, entry, work);
  return Response(Outcome::kSuccess);
}

}  // namespace varnek::production
