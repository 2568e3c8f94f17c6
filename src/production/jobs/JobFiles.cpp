/*
 * Holds the pieces the job transfers are built from. The archive lookups of orders, customers and
 * machines throw an OperationError naming what is missing. The filesystem helpers report failure
 * as false instead of throwing. The rest names customer folders and stored job files and fills and
 * writes light-log entries. An entry starts in NewTransferEntry and gets its ends from
 * SetDestination or SetSource, which refuse text wider than the log's columns. RecordTransfer or
 * RecordFailedTransfer writes it, and each of them commits the request's work at once.
 */
#include "production/jobs/JobFiles.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <filesystem>
#include <fstream>

#include "common/Exceptions.h"
#include "common/FileNames.h"
#include "common/TextUtils.h"
#include "db/Statement.h"
#include "db/Transaction.h"

namespace varnek::production {

namespace {

constexpr const char* kOrderNotFound = "Commessa %s non trovata in archivio";
constexpr const char* kOrderWithoutCustomer = "Commessa %s senza cliente assegnato";
constexpr const char* kCustomerNotFound = "Cliente %s non trovato in archivio";
constexpr const char* kCustomerWithoutName = "Cliente %s senza ragione sociale";
constexpr const char* kMachineNotFound = "Macchina %d non trovata in archivio";
constexpr const char* kMachineWithoutUrl = "Macchina %d senza VarnekAdd URL";
constexpr const char* kMachineWithoutMode = "Macchina %d senza Modo Gestione File";
constexpr const char* kModeNotRecognized = "Modo Gestione File \"%s\" non riconosciuto per la macchina %d";
constexpr const char* kFileNotCreated = "Fallita creazione file %s";
constexpr const char* kFileNotFound = "File %s non trovato";
constexpr const char* kFolderNameInvalid = "Nome cartella \"%s\" non valido";
constexpr const char* kFileNameInvalid = "Nome file \"%s\" non valido";
constexpr const char* kFolderTooLong =
    "Percorso \"%s\" troppo lungo per il log dei trasferimenti (massimo %d caratteri)";
constexpr const char* kNameTooLong =
    "Nome file \"%s\" troppo lungo per il log dei trasferimenti (massimo %d caratteri)";
constexpr const char* kLogNotFound = "Log %d non trovato in archivio";
// Ends with a line break so that the cause RecordTransfer appends starts on its own line.
constexpr const char* kNotRecorded = "Fallita registrazione del trasferimento nel log\r\n";

constexpr const char* kSqlOrder = "SELECT * FROM ORDC WHERE SERDOC=:SERDOC";
constexpr const char* kSqlCustomer = "SELECT * FROM CLIENTI WHERE CODICE=:CODICE";
constexpr const char* kSqlMachine = "SELECT * FROM RET_MACCHINARI WHERE CODICE=:CODICE";
constexpr const char* kSqlMachines = "SELECT * FROM RET_MACCHINARI ORDER BY 1";

// Appended to the environment folder when a button sets no image path.
constexpr const char* kScanFolder = "scan";
// Characters no file name of the management system may hold.
constexpr std::string_view kNotInFileNames = "\"*/:<>?\\|";

// The text fits the column of a light-log field.
template <size_t Width>
bool FitsField(const std::string& text) {
  // CutText shortens to Width characters, so the text fits only when cutting leaves it equal; with
  // Width 10, a 12-character text comes back different and fails.
  return db::CutText(text, Width) == text;
}

// "yyyymmddhhnnsszzz"
std::string CompactTimestamp(DateTime time) {
  int year, month, day, hour, minute, second, millisecond;
  time.ToParts(year, month, day, hour, minute, second, millisecond);
  // Fixed-width and zero-padded (millisecond 5 becomes "005"), giving 17 digits that sort in time
  // order.
  return fmt::format("{:04}{:02}{:02}{:02}{:02}{:02}{:03}", year, month, day, hour, minute, second, millisecond);
}

// The name without its extension (from the last '.').
std::string WithoutExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  // "cut.v2.zip" gives "cut.v2"; a name with no dot, such as "cut", is returned whole.
  return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

OrderAndCustomer FindOrderAndCustomer(db::Transaction& transaction, const std::string& order_code) {
  OrderAndCustomer found;
  db::Statement order(transaction, kSqlOrder);
  order.Bind("SERDOC", order_code);
  // Only the first matching row is read.
  if (!order.FindFirst()) throw OperationError(fmt::sprintf(kOrderNotFound, order_code));
  db::ReadColumns(order.Current(), found.order);
  // The order must exist and carry a customer code, and that customer must exist and have a name,
  // checked in this order.
  if (found.order.customer_code.empty()) throw OperationError(fmt::sprintf(kOrderWithoutCustomer, order_code));

  const std::string& customer_code = found.order.customer_code;
  db::Statement customer(transaction, kSqlCustomer);
  customer.Bind("CODICE", customer_code);
  if (!customer.FindFirst()) throw OperationError(fmt::sprintf(kCustomerNotFound, customer_code));
  db::ReadColumns(customer.Current(), found.customer);
  if (found.customer.name.empty()) throw OperationError(fmt::sprintf(kCustomerWithoutName, customer_code));
  return found;
}

Machine FindTransferMachine(db::Transaction& transaction, int number) {
  db::Statement query(transaction, kSqlMachine);
  query.Bind("CODICE", number);
  if (!query.FindFirst()) throw OperationError(fmt::sprintf(kMachineNotFound, number));
  Machine machine;
  db::ReadColumns(query.Current(), machine);
  if (machine.service_url.empty()) throw OperationError(fmt::sprintf(kMachineWithoutUrl, number));
  if (machine.file_mode.empty()) throw OperationError(fmt::sprintf(kMachineWithoutMode, number));
  // Beyond being set, the mode text must map to a known mode.
  if (FileModeFromText(machine.file_mode) == FileMode::kUndefined)
    throw OperationError(fmt::sprintf(kModeNotRecognized, machine.file_mode, number));
  return machine;
}

std::vector<Machine> ListMachines(db::Transaction& transaction) {
  db::Statement query(transaction, kSqlMachines);
  std::vector<Machine> machines;
  // Each fetched row fills a new default element, in the order of the table's first column.
  for (query.Execute(); query.Fetch();) db::ReadColumns(query.Current(), machines.emplace_back());
  return machines;
}

std::string RoutingRootOf(const request::ButtonConfig& button, const settings::Environment& environment) {
  // The folder and "scan" are joined directly, with no separator added.
  return button.image_path.empty() ? environment.folder + kScanFolder : button.image_path;
}

bool FolderExists(const std::string& folder) {
  std::error_code error;
  // The error_code overload does not throw; any error, like a missing path, reads as false.
  return std::filesystem::is_directory(folder, error);
}

bool FileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

bool CreateFolderIfMissing(const std::string& folder) {
  if (FolderExists(folder)) return true;
  std::error_code error;
  // Creates only the last level, and its own result is ignored: success is judged by checking
  // again, so a folder that another process created in between also counts.
  std::filesystem::create_directory(folder, error);
  return FolderExists(folder);
}

std::string CustomerFolder(const std::string& root, const Customer& customer) {
  // A customer "C01" named "A/B: srl" gets the folder "C01 - AB srl": line ends become spaces and
  // the listed characters are dropped before the plain-name check.
  std::string name = ReplaceLineEnds(customer.name, " ", false);
  std::erase_if(name, [](char c) { return kNotInFileNames.find(c) != std::string_view::npos; });
  return SubFolder(root, customer.code + " - " + name);
}

std::string SubFolder(const std::string& folder, const std::string& name) {
  if (!IsPlainFileName(name)) throw OperationError(fmt::sprintf(kFolderNameInvalid, name));
  return JoinPath(folder, name);
}

void CheckPlainFileName(const std::string& name) {
  if (!IsPlainFileName(name)) throw OperationError(fmt::sprintf(kFileNameInvalid, name));
}

std::string StoredJobFileName(const std::string& service_name, DateTime time, int user_code) {
  CheckPlainFileName(service_name);
  // Service name "press.nc" with user 7 gives "press-<17-digit timestamp>-0007.zip"; the service
  // name is checked first, and the stored file always ends in ".zip".
  return fmt::format("{}-{}-{:04}.zip", WithoutExtension(service_name), CompactTimestamp(time), user_code);
}

void WriteJobFile(const std::string& path, const std::string& bytes) {
  // An existing file with the same path is overwritten.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // The check follows close, so a failure while flushing on close also throws.
  if (!out) throw OperationError(fmt::sprintf(kFileNotCreated, path));
}

namespace {
// Both ends of a transfer are checked against the same columns.
void CheckFitsLog(const std::string& folder, const std::string& name) {
  using Folder = decltype(archive::LightLogEntry::destination_folder);
  using Name = decltype(archive::LightLogEntry::destination_name);
  if (!FitsField<Folder::kWidth>(folder))
    throw OperationError(fmt::sprintf(kFolderTooLong, folder, static_cast<int>(Folder::kWidth)));
  if (!FitsField<Name::kWidth>(name))
    throw OperationError(fmt::sprintf(kNameTooLong, name, static_cast<int>(Name::kWidth)));
}
}  // namespace

void SetDestination(archive::LightLogEntry& entry, const std::string& folder, const std::string& name) {
  // Checked before assigning, so a refused entry keeps its previous ends.
  CheckFitsLog(folder, name);
  entry.destination_folder = folder;
  entry.destination_name = name;
}

void SetSource(archive::LightLogEntry& entry, const std::string& folder, const std::string& name) {
  CheckFitsLog(folder, name);
  entry.source_folder = folder;
  entry.source_name = name;
}

std::string StoredJobFile(archive::LightLog& log, int log_id, archive::LightLogEntry& entry) {
  archive::LightLogEntry stored;
  if (!log.Load(log_id, stored)) throw OperationError(fmt::sprintf(kLogNotFound, log_id));
  // The stored export's destination becomes this transfer's source, and the width check runs again
  // on it.
  SetSource(entry, stored.destination_folder, stored.destination_name);
  // Checked again because the name is read back from the archive rather than built by
  // StoredJobFileName.
  CheckPlainFileName(entry.source_name);
  const std::string file = entry.SourceFile();
  if (!FileExists(file)) throw OperationError(fmt::sprintf(kFileNotFound, file));
  return file;
}

void RecordTransfer(archive::LightLog& log, archive::LightLogEntry& entry, request::ArchiveWork& work,
                    const std::string& stored_file) {
  try {
    log.Insert(entry);
    // Committed here, so that a commit that fails still removes the stored file.
    work.CommitSoFar();
  } catch (const std::exception& failure) {
    // With an empty path there is nothing to remove.
    if (!stored_file.empty()) {
      std::error_code ignored;
      // Removal errors are ignored so that the recording failure is what gets raised.
      std::filesystem::remove(stored_file, ignored);
    }
    // Any failure from insert or commit becomes an OperationError carrying its message after the
    // fixed text.
    throw OperationError(kNotRecorded + std::string(failure.what()));
  }
}

void RecordFailedTransfer(archive::LightLog& log, archive::LightLogEntry& entry, request::ArchiveWork& work,
                          const std::exception& failure) {
  // The entry keeps its other fields and takes the error status and the failure's message.
  entry.SetStatus(archive::TransferStatus::kError);
  entry.message = failure.what();
  // A failure to insert or commit is swallowed so that the caller's rethrow reports the transfer's
  // own failure.
  try {
    log.Insert(entry);
    work.CommitSoFar();
  } catch (const std::exception&) {  // the transfer's failure is reported all the same
  }
}

archive::LightLogEntry NewTransferEntry(DateTime now, int user_code, const std::string& order_code,
                                        archive::TransferKind kind, int machine_number) {
  archive::LightLogEntry entry;
  entry.timestamp = now;
  entry.user_code = user_code;
  entry.input = order_code;
  entry.SetTransferKind(kind);
  // Accepted until RecordFailedTransfer switches the entry to the error status.
  entry.SetStatus(archive::TransferStatus::kAccepted);
  entry.machine_number = machine_number;
  return entry;
}

}  // namespace varnek::production
