/*
 * Reads and writes the light transfer log (VARNEKLOGLIGHT) through statements prepared once, all
 * on one transaction. Transfer kinds and statuses are stored as fixed texts and converted both
 * ways through small tables. Inserts draw a key from a database counter when the entry has none
 * and upsert the row. Lookups by input, optionally narrowed by machine number, append the matching
 * rows to a caller's list in time order.
 */
#include "production/LightLog.h"

#include <array>

#include "db/Row.h"

namespace varnek::production {

namespace {

// Only these texts are written to and searched in TIPOOPERAZIONE and STATUS; the Load queries
// compare them exactly, so changing one stops older rows from matching.
constexpr std::array<std::string_view, 2> kTransferKindTexts = {"EXPORT LAVORO", "IMPORT LAVORO"};
constexpr std::array<std::string_view, 2> kTransferStatusTexts = {"ERRORE", "ACCETTATO"};

// UPDATE OR INSERT rewrites a matching row instead of failing, so inserting an entry that was
// already stored updates it.
constexpr const char* kSqlInsert =
    "UPDATE OR INSERT INTO VARNEKLOGLIGHT(ID, DATAORA, CERTIFICATO, USER_AUTENTICAZ, DATOINPUT, TIPOOPERAZIONE, "
    "STATUS, MESSAGGIO, FILEORIGINE_PERCORSO, FILEORIGINE_NOME, FILEDESTINAZIONE_PERCORSO, FILEDESTINAZIONE_NOME, "
    "NR_MACCHINA)\n"
    "VALUES(:ID, :DATAORA, :CERTIFICATO, :USER_AUTENTICAZ, :DATOINPUT, :TIPOOPERAZIONE, :STATUS, :MESSAGGIO, "
    ":FILEORIGINE_PERCORSO, :FILEORIGINE_NOME, :FILEDESTINAZIONE_PERCORSO, :FILEDESTINAZIONE_NOME, :NR_MACCHINA)";

// GEN_ID with step 1 advances the counter and returns the new value; RDB$DATABASE has a single
// row, so exactly one key comes back.
constexpr const char* kSqlGenId = "SELECT GEN_ID(ID_VARNEKLOGLIGHT_COUNTER,1) FROM RDB$DATABASE";

constexpr const char* kSqlLoadId =
    "SELECT *\n"
    "FROM VARNEKLOGLIGHT\n"
    "WHERE ID=:ID";

// ORDER BY DATAORA returns the oldest transfer first.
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

// The folder with a trailing path delimiter added when it lacks one (an empty folder too), then the name.
std::string JoinPath(const std::string& folder, const std::string& name) {
  // For example "out/" and "a.job" give "out/a.job", "out" gives "out/a.job", and an empty folder
  // gives "/a.job".
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + '/' + name;
}

// The column value is narrowed to 32 bits; every integer field of the entry is read through this
// helper.
int32_t AsInt32(const db::Row& row, std::string_view column) { return static_cast<int32_t>(row.AsInteger(column)); }

}  // namespace

std::string_view ToText(TransferKind value) { return db::ToStored(kTransferKindTexts, value); }
std::string_view ToText(TransferStatus value) { return db::ToStored(kTransferStatusTexts, value); }
TransferKind TransferKindFromText(std::string_view text) {
  return db::FromStored<TransferKind>(kTransferKindTexts, text);
}
TransferStatus TransferStatusFromText(std::string_view text) { return db::FromStored<TransferStatus>(kTransferStatusTexts, text); }

// The source path the log row describes, built from its stored folder and name.
std::string LightLogEntry::SourceFile() const {
  return JoinPath(source_folder.Str(), source_name.Str());
}

std::string LightLogEntry::DestinationFile() const {
  return JoinPath(destination_folder.Str(), destination_name.Str());
}

// Every column is read by name, so the row may come from any of the SELECT * statements.
void ReadLightLogEntry(const db::Row& row, LightLogEntry& record) {
  record.id = AsInt32(row, "ID");
  record.timestamp = row.AsDateTime("DATAORA");
  record.certificate = row.AsString("CERTIFICATO");
  record.user_code = AsInt32(row, "USER_AUTENTICAZ");
  record.input = row.AsString("DATOINPUT");
  record.transfer_kind = row.AsString("TIPOOPERAZIONE");
  record.status = row.AsString("STATUS");
  record.message = row.AsString("MESSAGGIO");
  record.source_folder = row.AsString("FILEORIGINE_PERCORSO");
  record.source_name = row.AsString("FILEORIGINE_NOME");
  record.destination_folder = row.AsString("FILEDESTINAZIONE_PERCORSO");
  record.destination_name = row.AsString("FILEDESTINAZIONE_NOME");
  record.machine_number = AsInt32(row, "NR_MACCHINA");
}

// All five statements are bound to the same transaction; the log must not outlive that
// transaction.
LightLog::LightLog(db::Transaction& transaction)
    : insert_(transaction, kSqlInsert),
      gen_id_(transaction, kSqlGenId),
      load_id_(transaction, kSqlLoadId),
      load_by_input_(transaction, kSqlLoadByInput),
      load_by_input_and_machine_(transaction, kSqlLoadByInputAndMachine) {}

void LightLog::Insert(LightLogEntry& record) {
  // The key is taken before binding, so an entry with id zero gets a fresh counter value written
  // back into `record.id`, where the caller can see it.
  db::TakeKeyIfZero(record.id, gen_id_);
  db::Statement& s = insert_;
  db::BindKey(s, "ID", record.id);
  db::BindOrNull(s, "DATAORA", record.timestamp);
  db::BindOrNull(s, "CERTIFICATO", record.certificate);
  db::BindOrNull(s, "USER_AUTENTICAZ", record.user_code);
  db::BindOrNull(s, "DATOINPUT", record.input);
  db::BindOrNull(s, "TIPOOPERAZIONE", record.transfer_kind);
  db::BindOrNull(s, "STATUS", record.status);
  db::BindOrNull(s, "MESSAGGIO", record.message);
  db::BindOrNull(s, "FILEORIGINE_PERCORSO", record.source_folder);
  db::BindOrNull(s, "FILEORIGINE_NOME", record.source_name);
  db::BindOrNull(s, "FILEDESTINAZIONE_PERCORSO", record.destination_folder);
  db::BindOrNull(s, "FILEDESTINAZIONE_NOME", record.destination_name);
  db::BindOrNull(s, "NR_MACCHINA", record.machine_number);
  s.Execute();
}

// Returns false when no row has this id; in that case `record` is left unchanged.
bool LightLog::Load(int id, LightLogEntry& record) {
  load_id_.Bind("ID", id);
  if (!load_id_.ExecuteAndFetchFirst()) return false;
  ReadLightLogEntry(load_id_.Current(), record);
  return true;
}

// Rows are appended, never replacing what `list` already holds; the result is true only when this
// call added at least one row.
bool LightLog::AppendRows(db::Statement& statement, LightLogEntries& list) {
  bool added = false;
  statement.Execute();
  while (statement.Fetch()) {
    list.push_back(std::make_unique<LightLogEntry>());
    ReadLightLogEntry(statement.Current(), *list.back());
    added = true;
  }
  return added;
}

bool LightLog::Load(const std::string& input, TransferKind kind, TransferStatus status,
                                     LightLogEntries& list) {
  // Kind and status are bound as their stored texts, so the query matches only rows written
  // through ToText.
  load_by_input_.Bind("DATOINPUT", input).Bind("TIPOOPERAZIONE", ToText(kind)).Bind("STATUS", ToText(status));
  return AppendRows(load_by_input_, list);
}

// Same lookup as above, narrowed to one machine number.
bool LightLog::Load(const std::string& input, int machine_number, TransferKind kind,
                                     TransferStatus status, LightLogEntries& list) {
  load_by_input_and_machine_.Bind("DATOINPUT", input)
      .Bind("NR_MACCHINA", machine_number)
      .Bind("TIPOOPERAZIONE", ToText(kind))
      .Bind("STATUS", ToText(status));
  return AppendRows(load_by_input_and_machine_, list);
}

}  // namespace varnek::production
