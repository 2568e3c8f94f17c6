/*
 * Serves the machine file transfers. It finds an order, lists the transfer machines, lists the job
 * files already fetched, fetches a machine's exported job onto the server, and sends a stored job
 * file back to a machine. Each handler first opens a set-up with the user and the company archive,
 * then resolves the order, the machine and the button's root folder. Read-only handlers roll back
 * their transaction. Transfers are recorded as light-log entries: a fetch writes the file under a
 * customer and order folder inside the root, and a send looks up that entry again by its log id.
 */
#include "production/MachineFiles.h"

#include <fmt/printf.h>

#include "common/Exceptions.h"
#include "common/FileContent.h"
#include "common/FileNames.h"
#include "request/ButtonConfig.h"
#include "request/RequestSetup.h"

namespace varnek::production {

namespace {

// printf-style templates; each one becomes the text of an OperationError.
constexpr const char* kRootNotFound = "Percorso radice \"%s\" non trovato";
constexpr const char* kFolderNotCreated = "Fallita creazione percorso \"%s\"";
constexpr const char* kOutsideRoot = "File %s fuori dal percorso radice \"%s\"";

// The request set-up with the user and the archive connected.
struct ConnectedSetup {
  request::RequestSetup setup;

  // User first, then archive; if either connection throws, the handler fails before doing any
  // work.
  ConnectedSetup(const settings::Environment& environment, const Request& request)
      : setup(environment, request.user_id, request.company) {
    setup.ConnectUser();
    setup.ConnectArchive();
  }
  db::Transaction& transaction() { return setup.transaction(); }
  int user_code() { return setup.user().user_code; }
};

// The root folder of the button in the user's own situation; it must exist.
std::string RootFolder(const settings::Environment& environment, request::RequestSetup& setup,
                       const std::string& button_code) {
  request::ButtonConfig button;  // a missing row has no folder of its own
  setup.FindButton(setup.UserSituationCode(false), button_code, button);
  const std::string root = RoutingRootOf(button, environment);
  // A missing root folder fails every handler that calls this, including the plain file listing.
  if (!FolderExists(root)) throw OperationError(fmt::sprintf(kRootNotFound, root));
  return root;
}

// The entry is stamped with the environment's clock, the connected user's code, the order code,
// the transfer kind and the machine number.
archive::LightLogEntry NewEntry(const settings::Environment& environment, ConnectedSetup& connected,
                                const MachineFileRequest& request, archive::TransferKind kind) {
  return NewTransferEntry(environment.now(), connected.user_code(), request.order_code, kind, request.machine_number);
}

}  // namespace

OrderResponse FindOrder(const settings::Environment& environment, const OrderRequest& request) {
  ConnectedSetup connected(environment, request);
  const OrderAndCustomer found = FindOrderAndCustomer(connected.transaction(), request.order_code);
  // The lookup writes nothing, so the transaction is rolled back before the answer is built.
  connected.setup.Rollback();
  OrderResponse response;
  response.data = {found.order.id,
                   found.order.series,
                   found.order.date,
                   found.order.number,
                   {found.customer.code, found.customer.name}};
  return response;
}

MachinesResponse ListTransferMachines(const settings::Environment& environment, const Request& request) {
  ConnectedSetup connected(environment, request);
  MachinesResponse response;
  for (const Machine& machine : ListMachines(connected.transaction()))
    response.machines.push_back({machine.code, machine.description});
  connected.setup.Rollback();
  return response;
}

MachineFilesResponse ListMachineFiles(const settings::Environment& environment, const MachineFileRequest& request) {
  ConnectedSetup connected(environment, request);
  // These three lookups only validate the request: their results are not used.
  RootFolder(environment, connected.setup, request.button_code);
  FindOrderAndCustomer(connected.transaction(), request.order_code);
  FindTransferMachine(connected.transaction(), request.machine_number);
  archive::LightLogEntries fetched;
  archive::LightLog(connected.transaction())
      .Load(request.order_code, request.machine_number, archive::TransferKind::kExportJob,
            archive::TransferStatus::kAccepted, fetched);
  connected.setup.Rollback();
  MachineFilesResponse response;
  // Only log entries whose destination file is still on disk are listed; each carries its log id,
  // which "/FromSrv" uses to pick the file.
  for (const auto& entry : fetched) {
    if (FileExists(entry->DestinationFile()))
      response.files.push_back({entry->id, FormatIsoDateTime(entry->timestamp), entry->destination_name.Str()});
  }
  return response;
}

Response FetchFromMachine(const settings::Environment& environment, http::Client& outside,
                          const MachineFileRequest& request) {
  ConnectedSetup connected(environment, request);
  archive::LightLogEntry entry = NewEntry(environment, connected, request, archive::TransferKind::kExportJob);
  const Machine machine = FindTransferMachine(connected.transaction(), request.machine_number);
  const std::string root = RootFolder(environment, connected.setup, request.button_code);
  const OrderAndCustomer found = FindOrderAndCustomer(connected.transaction(), request.order_code);
  const std::string customer_folder = CustomerFolder(root, found.customer);
  // With series "A" and machine 7, the subfolder is named "A_7" inside the customer folder.
  const std::string folder =
      SubFolder(customer_folder, found.order.series + "_" + std::to_string(request.machine_number));
  SetDestination(entry, folder, {});  // a folder the log cannot hold is refused before anything is made
  // The customer folder is created before its subfolder, because creation goes one level at a
  // time.
  for (const std::string& level : {customer_folder, folder}) {
    if (!CreateFolderIfMissing(level)) throw OperationError(fmt::sprintf(kFolderNotCreated, level));
  }

  // The machine is asked for its export only after the folders exist, so the file can be written
  // as soon as it arrives.
  const ExportedJob job = MachineService(outside, machine.service_url, ErrorAnswerWording::kServiceMessage)
                              .ExportJob(request.order_code, machine.file_mode);
  // The stored name is derived from the exported name, the entry's timestamp and the user code, so
  // repeated fetches from one machine get different names.
  const std::string name = StoredJobFileName(job.file_name, entry.timestamp, connected.user_code());
  SetDestination(entry, folder, name);
  const std::string path = JoinPath(folder, name);
  WriteJobFile(path, job.bytes);
  archive::LightLog log(connected.transaction());
  // The transfer is recorded only after the file has been written.
  RecordTransfer(log, entry, connected.transaction(), path);
  return Response(Outcome::kSuccess);
}

Response SendToMachine(const settings::Environment& environment, http::Client& outside,
                       const MachineFileRequest& request) {
  ConnectedSetup connected(environment, request);
  // The entry and the log are created outside the try, so a failure at any later step can still be
  // recorded.
  archive::LightLogEntry entry = NewEntry(environment, connected, request, archive::TransferKind::kImportJob);
  archive::LightLog log(connected.transaction());
  try {
    const Machine machine = FindTransferMachine(connected.transaction(), request.machine_number);
    const std::string root = RootFolder(environment, connected.setup, request.button_code);
    // Light-log rows are written by other programs too: only a file filed under the root is sent.
    const std::string file = StoredJobFile(log, request.log_id, entry);
    if (!IsReallyInside(file, root)) throw OperationError(fmt::sprintf(kOutsideRoot, file, root));
    MachineService(outside, machine.service_url, ErrorAnswerWording::kServiceMessage)
        .ImportJob(entry.source_name, ReadFileInMemory(file));
  } catch (const std::exception& failure) {
    // The entry keeps the outcome; the answer says it too.
    RecordFailedTransfer(log, entry, connected.transaction(), failure);
    // Rethrown after recording, so the route's status-zero failure handling still answers with the
    // error.
    throw;
  }
  // Reached only when the machine accepted the import; the entry is then recorded as a success.
  RecordTransfer(log, entry, connected.transaction());
  return Response(Outcome::kSuccess);
}

}  // namespace varnek::production
