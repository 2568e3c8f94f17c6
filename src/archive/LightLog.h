#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/DateTime.h"
#include "db/GeneratedKeyTable.h"
#include "db/Record.h"
#include "db/Statement.h"

namespace varnek::db {
class Database;
class Transaction;
}  // namespace varnek::db

namespace varnek::archive {

// Job-file export and import events of the machine-software integration, stored in VARNEKLOGLIGHT as texts.
enum class TransferKind { kExportJob, kImportJob };
// Outcome of a light-log event (the light log's own status; the scan log's is ReadingStatus).
enum class TransferStatus { kError, kAccepted };

std::string_view ToText(TransferKind value);
std::string_view ToText(TransferStatus value);
// Exact comparison; anything unknown reads as the first value (an export, an error).
TransferKind TransferKindFromText(std::string_view text);
TransferStatus TransferStatusFromText(std::string_view text);

// One row of VARNEKLOGLIGHT. A new record has every field zero or empty.
struct LightLogEntry {
  int32_t id = 0;
  DateTime timestamp;
  db::TextField<128> certificate;
  int32_t user_code = 0;
  db::TextField<64> input;
  db::TextField<64> transfer_kind;  // a TransferKind text
  db::TextField<64> status;         // a TransferStatus text
  db::TextField<128> message;
  db::TextField<128> source_folder;
  db::TextField<128> source_name;
  db::TextField<128> destination_folder;
  db::TextField<128> destination_name;
  int32_t machine_number = 0;

  TransferKind CurrentTransferKind() const { return TransferKindFromText(transfer_kind.Str()); }
  void SetTransferKind(TransferKind value) { transfer_kind = ToText(value); }
  TransferStatus CurrentStatus() const { return TransferStatusFromText(status.Str()); }
  void SetStatus(TransferStatus value) { status = ToText(value); }
  // Folder (with a path delimiter added when it lacks one) followed by the file name.
  std::string SourceFile() const;
  std::string DestinationFile() const;
  bool operator==(const LightLogEntry&) const = default;

  template <class V>
  void Columns(V& v) {
    v("ID", id, db::kKeyColumn);
    v("DATAORA", timestamp);
    v("CERTIFICATO", certificate);
    v("USER_AUTENTICAZ", user_code);
    v("DATOINPUT", input);
    v("TIPOOPERAZIONE", transfer_kind);
    v("STATUS", status);
    v("MESSAGGIO", message);
    v("FILEORIGINE_PERCORSO", source_folder);
    v("FILEORIGINE_NOME", source_name);
    v("FILEDESTINAZIONE_PERCORSO", destination_folder);
    v("FILEDESTINAZIONE_NOME", destination_name);
    v("NR_MACCHINA", machine_number);
  }
};

using LightLogEntries = std::vector<std::unique_ptr<LightLogEntry>>;

// VARNEKLOGLIGHT on a connection and transaction of the caller; it never starts, commits or rolls back.
class LightLog {
 public:
  explicit LightLog(db::Transaction& transaction);
  LightLog(const LightLog&) = delete;
  LightLog& operator=(const LightLog&) = delete;

  // Writes the record by its key; a record with id 0 is new: it takes a new id, which it keeps, and is inserted
  // (an id already in the table fails instead of replacing that row).
  void Insert(LightLogEntry& record);
  bool Load(int id, LightLogEntry& record);
  // Events of a text (and machine) of the given kind and status, oldest first, appended to the list.
  bool Load(const std::string& input, TransferKind kind, TransferStatus status, LightLogEntries& list);
  bool Load(const std::string& input, int machine_number, TransferKind kind, TransferStatus status,
            LightLogEntries& list);

 private:
  bool AppendRows(db::Statement& statement, LightLogEntries& list);

  db::GeneratedKeyTable<LightLogEntry> entries_;
  db::Statement load_id_, load_by_input_, load_by_input_and_machine_;
};

}  // namespace varnek::archive
