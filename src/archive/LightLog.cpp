/*
 * Stores light-log events in VARNEKLOGLIGHT, converting transfer kinds and statuses to and from
 * their texts by enum position. The three queries are prepared once in the constructor. Each Load
 * rebinds and re-executes the same kept statement. List loads go through AppendRows, which adds
 * rows oldest first to the caller's list.
 */
#include "archive/LightLog.h"

#include <array>

#include "common/FileNames.h"

namespace varnek::archive {

namespace {

// Entry i is the text of enum value i: kImportJob is stored as IMPORT LAVORO and kAccepted as
// ACCETTATO. The order must follow the enums.
constexpr std::array<std::string_view, 2> kTransferKindTexts = {"EXPORT LAVORO", "IMPORT LAVORO"};
constexpr std::array<std::string_view, 2> kTransferStatusTexts = {"ERRORE", "ACCETTATO"};

constexpr const char* kSqlLoadId =
    "SELECT *\n"
    "FROM VARNEKLOGLIGHT\n"
    "WHERE ID=:ID";

constexpr const char* kSqlLoadByInput =
    "SELECT *\n"
    "FROM VARNEKLOGLIGHT\n"
    "WHERE DATOINPUT=:DATOINPUT\n"
    "AND TIPOOPERAZIONE=:TIPOOPERAZIONE\n"
    "AND STATUS=:STATUS\n"
    "ORDER BY DATAORA";

constexpr const char* kSqlLoadByInputAndMachine =
    "SELECT *\n"
    "FROM VARNEKLOGLIGHT\n"
    "WHERE DATOINPUT=:DATOINPUT\n"
    "AND NR_MACCHINA=:NR_MACCHINA\n"
    "AND TIPOOPERAZIONE=:TIPOOPERAZIONE\n"
    "AND STATUS=:STATUS\n"
    "ORDER BY DATAORA";

}  // namespace

std::string_view ToText(TransferKind value) { return db::ToStored(kTransferKindTexts, value); }
std::string_view ToText(TransferStatus value) { return db::ToStored(kTransferStatusTexts, value); }
TransferKind TransferKindFromText(std::string_view text) {
  return db::FromStored<TransferKind>(kTransferKindTexts, text);
}
TransferStatus TransferStatusFromText(std::string_view text) {
  return db::FromStored<TransferStatus>(kTransferStatusTexts, text);
}

std::string LightLogEntry::SourceFile() const { return JoinPath(source_folder.Str(), source_name.Str()); }

std::string LightLogEntry::DestinationFile() const {
  return JoinPath(destination_folder.Str(), destination_name.Str());
}

LightLog::LightLog(db::Transaction& transaction)
    : entries_(transaction, "VARNEKLOGLIGHT", "ID_VARNEKLOGLIGHT_COUNTER"),
      load_id_(transaction, kSqlLoadId),
      load_by_input_(transaction, kSqlLoadByInput),
      load_by_input_and_machine_(transaction, kSqlLoadByInputAndMachine) {}

void LightLog::Insert(LightLogEntry& record) { entries_.Save(record); }

bool LightLog::Load(int id, LightLogEntry& record) {
  load_id_.Bind("ID", id);
  if (!load_id_.ExecuteAndFetchFirst()) return false;
  db::ReadColumns(load_id_.Current(), record);
  return true;
}

// The list is never cleared. The result is true only when this call added a row, even if the list
// already held entries. Each entry is allocated first and then read in place through list.back().
bool LightLog::AppendRows(db::Statement& statement, LightLogEntries& list) {
  bool added = false;
  statement.Execute();
  while (statement.Fetch()) {
    list.push_back(std::make_unique<LightLogEntry>());
    db::ReadColumns(statement.Current(), *list.back());
    added = true;
  }
  return added;
}

bool LightLog::Load(const std::string& input, TransferKind kind, TransferStatus status, LightLogEntries& list) {
  // Kind and status are bound as their texts, so they match rows written through SetTransferKind
  // and SetStatus.
  load_by_input_.Bind("DATOINPUT", input).Bind("TIPOOPERAZIONE", ToText(kind)).Bind("STATUS", ToText(status));
  return AppendRows(load_by_input_, list);
}

bool LightLog::Load(const std::string& input, int machine_number, TransferKind kind, TransferStatus status,
                    LightLogEntries& list) {
  // Same filter plus an exact NR_MACCHINA match: machine number 0 finds only rows stored with 0.
  load_by_input_and_machine_.Bind("DATOINPUT", input)
      .Bind("NR_MACCHINA", machine_number)
      .Bind("TIPOOPERAZIONE", ToText(kind))
      .Bind("STATUS", ToText(status));
  return AppendRows(load_by_input_and_machine_, list);
}

}  // namespace varnek::archive
