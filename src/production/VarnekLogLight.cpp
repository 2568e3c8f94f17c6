/*
 * Stores and reads the light log of job-file export and import events in the VARNEKLOGLIGHT table
 * of a Firebird database. Each record's operation kind and status are held as fixed texts, which
 * the two tables below turn into enum values and back. Reading a row into a record goes through
 * LeggiVarnekLogLight, which every load shares. TVarnekLogLightDataAccess keeps five statements on
 * the caller's database and transaction: one writes a record by key, one draws new ids, and three
 * select records. The list loads run their statement and append one heap record per fetched row.
 */
#include "production/VarnekLogLight.h"

#include <array>

#include "db/Row.h"

namespace varnek {

namespace {

// Stored texts listed in the order of the enum's values: EXPORT LAVORO beside toExportLavoro,
// ERRORE beside sErrore.
constexpr std::array<std::string_view, 2> kTipoOperazione = {"EXPORT LAVORO", "IMPORT LAVORO"};
constexpr std::array<std::string_view, 2> kStatusLight = {"ERRORE", "ACCETTATO"};

// Without a MATCHING clause, Firebird's UPDATE OR INSERT matches an existing row by the table's
// primary key. A record whose key is already stored therefore has every column replaced instead of
// gaining a second row.
constexpr const char* kSqlInsert =
    "UPDATE OR INSERT INTO VARNEKLOGLIGHT(ID, DATAORA, CERTIFICATO, USER_AUTENTICAZ, DATOINPUT, TIPOOPERAZIONE, "
    "STATUS, MESSAGGIO, FILEORIGINE_PERCORSO, FILEORIGINE_NOME, FILEDESTINAZIONE_PERCORSO, FILEDESTINAZIONE_NOME, "
    "NR_MACCHINA)\n"
    "VALUES(:ID, :DATAORA, :CERTIFICATO, :USER_AUTENTICAZ, :DATOINPUT, :TIPOOPERAZIONE, :STATUS, :MESSAGGIO, "
    ":FILEORIGINE_PERCORSO, :FILEORIGINE_NOME, :FILEDESTINAZIONE_PERCORSO, :FILEDESTINAZIONE_NOME, :NR_MACCHINA)";

// GEN_ID with step 1 advances the generator and returns its new value, and RDB$DATABASE has
// exactly one row, so the query yields one id. Generator steps are not undone by a rollback, so
// ids can have gaps.
constexpr const char* kSqlGenId = "SELECT GEN_ID(ID_VARNEKLOGLIGHT_COUNTER,1) FROM RDB$DATABASE";

constexpr const char* kSqlLoadId =
    "SELECT *\n"
    "FROM VARNEKLOGLIGHT\n"
    "WHERE ID=:ID";

// Ascending DATAORA puts the oldest events first. Rows with equal DATAORA come back in no defined
// order.
constexpr const char* kSqlLoadDato =
    "SELECT *\n"
    "FROM VARNEKLOGLIGHT\n"
    "WHERE DATOINPUT=:DATOINPUT\n"
    "AND TIPOOPERAZIONE=:TIPOOPERAZIONE\n"
    "AND STATUS=:STATUS\n"
    "ORDER BY DATAORA";

constexpr const char* kSqlLoadDatoMacchina =
    "SELECT *\n"
    "FROM VARNEKLOGLIGHT\n"
    "WHERE DATOINPUT=:DATOINPUT\n"
    "AND NR_MACCHINA=:NR_MACCHINA\n"
    "AND TIPOOPERAZIONE=:TIPOOPERAZIONE\n"
    "AND STATUS=:STATUS\n"
    "ORDER BY DATAORA";

// The folder with a trailing path delimiter added when it lacks one (an empty folder too), then the name.
std::string JoinPath(const std::string& folder, const std::string& name) {
  // Only '/' counts as a delimiter. For example, ("in/", "a.txt") gives "in/a.txt", ("in",
  // "a.txt") gives "in/a.txt", and ("", "a.txt") gives "/a.txt".
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + '/' + name;
}

// Narrows the row's integer reading to the record's int32_t fields.
int32_t AsInt32(const Row& row, std::string_view column) { return static_cast<int32_t>(row.AsInteger(column)); }

}  // namespace

std::string_view ToText(TTipoOperazione value) { return ToStored(kTipoOperazione, value); }
std::string_view ToText(TStatusLight value) { return ToStored(kStatusLight, value); }
// Unknown text falls back to the first enum value, as the header states, so stored text outside
// the tables still yields a value.
TTipoOperazione TipoOperazioneFromText(std::string_view text) {
  return FromStored<TTipoOperazione>(kTipoOperazione, text);
}
TStatusLight StatusLightFromText(std::string_view text) { return FromStored<TStatusLight>(kStatusLight, text); }

std::string TVarnekLogLightData::GetFileOrigine() const {
  return JoinPath(FileOriginePercorso.Str(), FileOrigineNome.Str());
}

std::string TVarnekLogLightData::GetFileDestinazione() const {
  return JoinPath(FileDestinazionePercorso.Str(), FileDestinazioneNome.Str());
}

void LeggiVarnekLogLight(const Row& row, TVarnekLogLightData& record) {
  // Every field is assigned, so a record reused across rows keeps nothing from an earlier row.
  // TipoOperazione and Status are copied as raw text and are not checked against the tables.
  record.Id = AsInt32(row, "ID");
  record.DataOra = row.AsDateTime("DATAORA");
  record.Certificato = row.AsString("CERTIFICATO");
  record.UserAutenticaz = AsInt32(row, "USER_AUTENTICAZ");
  record.DatoInput = row.AsString("DATOINPUT");
  record.TipoOperazione = row.AsString("TIPOOPERAZIONE");
  record.Status = row.AsString("STATUS");
  record.Messaggio = row.AsString("MESSAGGIO");
  record.FileOriginePercorso = row.AsString("FILEORIGINE_PERCORSO");
  record.FileOrigineNome = row.AsString("FILEORIGINE_NOME");
  record.FileDestinazionePercorso = row.AsString("FILEDESTINAZIONE_PERCORSO");
  record.FileDestinazioneNome = row.AsString("FILEDESTINAZIONE_NOME");
  record.NrMacchina = AsInt32(row, "NR_MACCHINA");
}

TVarnekLogLightDataAccess::TVarnekLogLightDataAccess(Database& database, Transaction& transaction)
    : FInsert(database, transaction, kSqlInsert),
      FGenId(database, transaction, kSqlGenId),
      FLoadId(database, transaction, kSqlLoadId),
      FLoadDato(database, transaction, kSqlLoadDato),
      FLoadDatoMacchina(database, transaction, kSqlLoadDatoMacchina) {}

void TVarnekLogLightDataAccess::Insert(TVarnekLogLightData& record) {
  // Must run before ID is bound, so that a new record is written under the generated id. The
  // record keeps that id afterwards.
  TakeKeyIfZero(record.Id, FGenId);
  Statement& s = FInsert;
  BindKey(s, "ID", record.Id);
  // All thirteen columns are bound on every call, so an update of an existing key overwrites each
  // one of them.
  BindOrNull(s, "DATAORA", record.DataOra);
  BindOrNull(s, "CERTIFICATO", record.Certificato);
  BindOrNull(s, "USER_AUTENTICAZ", record.UserAutenticaz);
  BindOrNull(s, "DATOINPUT", record.DatoInput);
  BindOrNull(s, "TIPOOPERAZIONE", record.TipoOperazione);
  BindOrNull(s, "STATUS", record.Status);
  BindOrNull(s, "MESSAGGIO", record.Messaggio);
  BindOrNull(s, "FILEORIGINE_PERCORSO", record.FileOriginePercorso);
  BindOrNull(s, "FILEORIGINE_NOME", record.FileOrigineNome);
  BindOrNull(s, "FILEDESTINAZIONE_PERCORSO", record.FileDestinazionePercorso);
  BindOrNull(s, "FILEDESTINAZIONE_NOME", record.FileDestinazioneNome);
  BindOrNull(s, "NR_MACCHINA", record.NrMacchina);
  s.Execute();
}

bool TVarnekLogLightDataAccess::Load(int id, TVarnekLogLightData& record) {
  FLoadId.Bind("ID", id);
  // Only the first fetched row is used. On false the record is left exactly as the caller passed
  // it.
  if (!FLoadId.ExecuteAndFetchFirst()) return false;
  LeggiVarnekLogLight(FLoadId.Current(), record);
  return true;
}

bool TVarnekLogLightDataAccess::AppendRows(Statement& statement, TVarnekLogLightList& list) {
  // The list is not cleared first. The result is true only when this call appended at least one
  // row, so a caller's non-empty list with no new matches still gets false.
  bool added = false;
  statement.Execute();
  while (statement.Fetch()) {
    // Each row gets a fresh heap record owned by the list, filled in place through list.back().
    list.push_back(std::make_unique<TVarnekLogLightData>());
    LeggiVarnekLogLight(statement.Current(), *list.back());
    added = true;
  }
  return added;
}

bool TVarnekLogLightDataAccess::Load(const std::string& datoInput, TTipoOperazione tipo, TStatusLight status,
                                     TVarnekLogLightList& list) {
  // The enums are bound as their stored texts so the equality test matches the column. For
  // example, toImportLavoro with sAccettato binds 'IMPORT LAVORO' and 'ACCETTATO'.
  FLoadDato.Bind("DATOINPUT", datoInput).Bind("TIPOOPERAZIONE", ToText(tipo)).Bind("STATUS", ToText(status));
  return AppendRows(FLoadDato, list);
}

bool TVarnekLogLightDataAccess::Load(const std::string& datoInput, int nrMacchina, TTipoOperazione tipo,
                                     TStatusLight status, TVarnekLogLightList& list) {
  // Same filter as the overload above, narrowed to one machine number.
  FLoadDatoMacchina.Bind("DATOINPUT", datoInput)
      .Bind("NR_MACCHINA", nrMacchina)
      .Bind("TIPOOPERAZIONE", ToText(tipo))
      .Bind("STATUS", ToText(status));
  return AppendRows(FLoadDatoMacchina, list);
}

}  // namespace varnek
