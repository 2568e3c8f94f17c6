/*
 * Carries out the job transfers between the archive, the machine-side service and the stored
 * files, and exposes two of them as routes. Each operation first reads the service address, then
 * checks the scanning button's routing and the order. Export and import open a light-log entry in
 * the accepted state; any failure after that point is recorded on the entry as an error,
 * committed, and rethrown. Queries, filesystem work and log writing come from JobFiles, so this
 * class only sets the order of the steps.
 */
#include "production/jobs/JobAcquisition.h"

#include <fmt/printf.h>

#include "common/Exceptions.h"
#include "common/FileContent.h"
#include "common/FileNames.h"
#include "common/IniFile.h"
#include "request/ButtonConfig.h"
#include "settings/DatabaseLocation.h"

namespace varnek::production {

namespace {

constexpr const char* kParameterNotSet = "Parametro %s non impostato";
constexpr const char* kRuleNotValid = "Regola instradamento %d non valida";
constexpr const char* kRootNotFound = "Percorso radice instradamento %s non trovato";
constexpr const char* kFileNotCreated = "Fallita creazione file %s";

// The routing rule of the buttons that file by job order.
constexpr int kRoutingByJobOrder = 5;

}  // namespace

JobAcquisition::JobAcquisition(request::ArchiveWork& work, http::Client& outside, int situation_code,
                               std::string button_code)
    : work_(work),
      environment_(work.environment()),
      outside_(outside),
      user_code_(work.user().user_code),
      transaction_(work.transaction()),
      situation_code_(situation_code == 0 ? work.UserSituationCode(false) : situation_code),
      button_code_(std::move(button_code)) {}

MachineService JobAcquisition::Service() const {
  const std::string url =
      IniFile::Current(environment_.SettingsFile())->ReadString(settings::kSectionConfig, kMachineServiceUrlKey);
  // Checked before any log entry exists, so a missing address fails without leaving a trace in the
  // light log.
  if (url.empty()) throw OperationError(fmt::sprintf(kParameterNotSet, kMachineServiceUrlKey));
  return MachineService(outside_, url, ErrorAnswerWording::kPrefixed);
}

std::string JobAcquisition::CheckedRoot() {
  request::ButtonConfig button;  // a missing row reads as rule 0
  work_.FindButton(situation_code_, button_code_, button);
  // A button that is not found keeps rule 0, so it fails here just as any rule other than 5 does.
  if (button.photo_routing_rule != kRoutingByJobOrder)
    throw OperationError(fmt::sprintf(kRuleNotValid, button.photo_routing_rule));
  const std::string root = RoutingRootOf(button, environment_);
  // The root must already exist; only the customer folder beneath it is ever created.
  if (!FolderExists(root)) throw OperationError(fmt::sprintf(kRootNotFound, root));
  return root;
}

void JobAcquisition::ExportJob(const std::string& order_code) {
  MachineService service = Service();
  archive::LightLog log(transaction_);
  archive::LightLogEntry entry =
      NewTransferEntry(environment_.now(), user_code_, order_code, archive::TransferKind::kExportJob);
  std::string path;
  try {
    // The routing check and the order lookup run inside the try, so their failures are recorded
    // against the entry.
    const std::string folder = CustomerFolder(CheckedRoot(), FindOrderAndCustomer(transaction_, order_code).customer);
    SetDestination(entry, folder, {});  // a folder the log cannot hold is refused before the service is asked
    const ExportedJob job = service.ExportJob(order_code, std::string(ToText(FileMode::kUndefined)));
    // The name joins the service's file name without its extension, the entry's timestamp and the
    // user code; its width is checked on the next line.
    const std::string name = StoredJobFileName(job.file_name, entry.timestamp, user_code_);
    SetDestination(entry, folder, name);
    path = JoinPath(folder, name);
    // The folder is created only after both ends fit the log, so a refused name leaves no new
    // folder behind.
    if (!CreateFolderIfMissing(folder)) throw OperationError(fmt::sprintf(kFileNotCreated, path));
    WriteJobFile(path, job.bytes);
  } catch (const std::exception& failure) {
    RecordFailedTransfer(log, entry, work_, failure);
    throw;
  }
  // Passing the written path lets RecordTransfer delete the file when the entry cannot be
  // committed, so no stored job is left without its log entry.
  RecordTransfer(log, entry, work_, path);
}

void JobAcquisition::ValidateJobImport(const std::string& order_code) {
  // The return values are dropped: each call is made only for the exception it throws, in the same
  // order FindJobs uses.
  Service();
  CheckedRoot();
  FindOrderAndCustomer(transaction_, order_code);
}

OrderJobs JobAcquisition::FindJobs(const std::string& order_code) {
  Service();
  CheckedRoot();
  const OrderAndCustomer found = FindOrderAndCustomer(transaction_, order_code);
  OrderJobs jobs;
  jobs.customer = {found.customer.code, found.customer.name};
  archive::LightLogEntries exports;
  archive::LightLog(transaction_)
      .Load(order_code, archive::TransferKind::kExportJob, archive::TransferStatus::kAccepted, exports);
  // Exports whose file has since been removed or moved are left out of the list but stay in the
  // log.
  for (const auto& entry : exports) {
    if (FileExists(entry->DestinationFile()))
      jobs.files.push_back({entry->id, entry->timestamp, entry->destination_name.Str()});
  }
  return jobs;
}

void JobAcquisition::ImportJob(const std::string& order_code, int log_id) {
  MachineService service = Service();
  archive::LightLog log(transaction_);
  archive::LightLogEntry entry =
      NewTransferEntry(environment_.now(), user_code_, order_code, archive::TransferKind::kImportJob);
  try {
    // The root is only checked here; the file to send comes from the stored entry's folder and
    // name, not from the button.
    CheckedRoot();
    const std::string bytes = ReadFileInMemory(StoredJobFile(log, log_id, entry));
    service.ImportJob(entry.source_name, bytes);
  } catch (const std::exception& failure) {
    RecordFailedTransfer(log, entry, work_, failure);
    throw;
  }
  // No file path is passed here, unlike in ExportJob.
  RecordTransfer(log, entry, work_);
}

JobListResponse ListOrderJobs(request::ArchiveWork& work, http::Client& outside, const JobListRequest& request) {
  // The request's situation code is not passed; 0 selects the user's own.
  JobAcquisition acquisition(work, outside, 0, request.button_code);
  OrderJobs jobs = acquisition.FindJobs(request.order_code);
  JobListResponse response;
  response.customer = std::move(jobs.customer);
  response.files = std::move(jobs.files);
  return response;
}

Response SendJobToMachine(request::ArchiveWork& work, http::Client& outside, const JobImportRequest& request) {
  JobAcquisition acquisition(work, outside, 0, request.button_code);
  acquisition.ImportJob(request.order_code, request.log_id);
  return Response(Outcome::kSuccess);
}

}  // namespace varnek::production
