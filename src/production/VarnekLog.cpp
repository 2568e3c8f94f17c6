/*
 * Maps the chain vocabulary enums to the texts stored in VARNEKLOG and back, keeps a chain's
 * readings in an ordered list that owns them, and reads and writes VARNEKLOG through statements
 * built once on the caller's transaction. Each reader binds the user or chain id, executes, and
 * appends what it fetches: whole rows through LeggiVarnekLog, or chain ids. It returns whether
 * anything was added. UpdateOrInsert gives new rows their id from the VARNEKLOG_ID generator,
 * while GenIdCatena draws chain ids from a second generator.
 */
#include "production/VarnekLog.h"

#include <fmt/printf.h>

#include <array>

#include "common/Exceptions.h"
#include "db/Database.h"
#include "db/Row.h"
#include "db/Transaction.h"

namespace varnek {

namespace {

// Entry i is the stored text of enum value i, and entry 0 (empty) is "not defined". The order must
// match the enum declarations, or stored texts would map to the wrong values. For example,
// TStatus::sConfermato is 4, which gives "CONFERMATO".
constexpr std::array<std::string_view, 5> kStatus = {"", "ENTRANTE", "DATONONVALIDO", "DATOABBANDONATO",
                                                     "CONFERMATO"};
constexpr std::array<std::string_view, 5> kClassInCatena = {"", "DATO1", "DATO2", "DATO3", "DATO4"};
constexpr std::array<std::string_view, 3> kTipoCatena = {"", "APERTURA", "CHIUSURA"};

// Filled by fmt::sprintf with the index or position asked and the count. Item(5) on three records
// gives "Indice 5 non valido: la catena ha 3 letture".
constexpr const char* kIndiceFuoriCatena = "Indice %d non valido: la catena ha %d letture";
constexpr const char* kDatoFuoriCatena = "Lettura DATO%d non presente: la catena ha %d letture";

// The status and kind texts in the statements are the stored texts above.
constexpr const char* kSqlEntranti =
    "SELECT *\n"
    "FROM VARNEKLOG\n"
    "WHERE USER_AUTENTICAZ=:USER_AUTENTICAZ\n"
    "AND ID_CATENA IS NULL\n"
    "ORDER BY ID";

// FirstId keeps only the first id returned, so this descending order decides which open chain is
// reported.
constexpr const char* kSqlAperturaNonCollegata =
    "SELECT DISTINCT ID_CATENA\n"
    "FROM VARNEKLOG\n"
    "WHERE USER_AUTENTICAZ=:USER_AUTENTICAZ\n"
    "AND STATUS='CONFERMATO'\n"
    "AND TIPO_CATENA='APERTURA'\n"
    "AND ID_CATENA_COLL IS NULL\n"
    "ORDER BY ID DESC";

// DATOINPUT may match a row at any position of the chain, not only DATO1.
constexpr const char* kSqlAperturaNonCollegataDato1 =
    "SELECT DISTINCT ID_CATENA\n"
    "FROM VARNEKLOG\n"
    "WHERE USER_AUTENTICAZ=:USER_AUTENTICAZ\n"
    "AND STATUS='CONFERMATO'\n"
    "AND TIPO_CATENA='APERTURA'\n"
    "AND ID_CATENA_COLL IS NULL\n"
    "AND DATOINPUT=:DATOINPUT\n"
    "ORDER BY ID DESC";

// Ordering by ID makes list order follow insertion order, which Dato(n) takes as chain position.
constexpr const char* kSqlCatena =
    "SELECT *\n"
    "FROM VARNEKLOG\n"
    "WHERE ID_CATENA=:ID_CATENA\n"
    "ORDER BY ID";

// FIRST 1 with ID DESC yields the row with the highest id among confirmed and entering readings.
constexpr const char* kSqlUltimaRilevazione =
    "SELECT FIRST 1 *\n"
    "FROM VARNEKLOG\n"
    "WHERE USER_AUTENTICAZ=:USER_AUTENTICAZ\n"
    "AND STATUS IN('CONFERMATO','ENTRANTE')\n"
    "ORDER BY ID DESC";

// The CAST gives the row-count parameter a known integer type. Closing chains are ordered by
// reading time, not by id.
constexpr const char* kSqlUltimeCateneChiuse =
    "SELECT FIRST (CAST(:NUMEROELEMENTI AS INTEGER)) DISTINCT(ID_CATENA) AS ID_CATENA\n"
    "FROM VARNEKLOG\n"
    "WHERE USER_AUTENTICAZ=:USER_AUTENTICAZ\n"
    "AND STATUS='CONFERMATO'\n"
    "AND TIPO_CATENA='CHIUSURA'\n"
    "ORDER BY DATAORA DESC";

// Every column is bound on each call, so a matched row is overwritten entirely, empty fields
// included.
constexpr const char* kSqlUpdateOrInsert =
    "UPDATE OR INSERT INTO VARNEKLOG(ID, DATAORA, CERTIFICATO, USER_AUTENTICAZ, DATOINPUT, STATUS, MESSAGGIO, "
    "CLASS_IN_CATENA, ID_CATENA, TIPO_CATENA, ID_CATENA_COLL, NOTE, FLAG1, CODICESITUAZIONE, CONTROLLOCODICE)\n"
    "VALUES(:ID, :DATAORA, :CERTIFICATO, :USER_AUTENTICAZ, :DATOINPUT, :STATUS, :MESSAGGIO, :CLASS_IN_CATENA, "
    ":ID_CATENA, :TIPO_CATENA, :ID_CATENA_COLL, :NOTE, :FLAG1, :CODICESITUAZIONE, :CONTROLLOCODICE)";

constexpr const char* kSqlGenId = "SELECT GEN_ID(VARNEKLOG_ID,1) FROM RDB$DATABASE";
constexpr const char* kSqlGenIdCatena = "SELECT GEN_ID(VARNEKLOG_IDCATENA,1) FROM RDB$DATABASE";

// Narrows the row's integer to the 32-bit record fields.
int32_t AsInt32(const Row& row, std::string_view column) { return static_cast<int32_t>(row.AsInteger(column)); }

}  // namespace

std::string_view ToText(TStatus value) { return ToStored(kStatus, value); }
std::string_view ToText(TClassInCatena value) { return ToStored(kClassInCatena, value); }
std::string_view ToText(TTipoCatena value) { return ToStored(kTipoCatena, value); }
TStatus StatusFromText(std::string_view text) { return FromStored<TStatus>(kStatus, text); }
TClassInCatena ClassInCatenaFromText(std::string_view text) {
  return FromStored<TClassInCatena>(kClassInCatena, text);
}
TTipoCatena TipoCatenaFromText(std::string_view text) { return FromStored<TTipoCatena>(kTipoCatena, text); }

// The enum's value is the position: cicDato3 gives 3 and cicNonDefinito gives 0.
int Posizione(TClassInCatena value) { return static_cast<int>(value); }

TClassInCatena ClassInCatenaDiPosizione(int posizione) {
  // For example, 2 gives cicDato2, while 0, 5 or -1 give cicNonDefinito.
  return posizione >= 1 && posizione <= 4 ? static_cast<TClassInCatena>(posizione) : TClassInCatena::cicNonDefinito;
}

// ---------------------------------------------------------------------------------------------------------------

TVarnekLogData& TVarnekLogCatenaData::Item(int index) const {
  // Checked on each call. Last() on an empty list asks for index -1 and therefore fails here.
  if (index < 0 || index >= Count()) throw EOperationError(fmt::sprintf(kIndiceFuoriCatena, index, Count()));
  return *FItems[static_cast<size_t>(index)];
}

TVarnekLogData& TVarnekLogCatenaData::Dato(int posizione) const {
  // Positions are 1-based and read index posizione-1, with no upper bound of 4: Dato(3) on two
  // records throws "Lettura DATO3 non presente: la catena ha 2 letture".
  if (posizione < 1 || posizione > Count()) throw EOperationError(fmt::sprintf(kDatoFuoriCatena, posizione, Count()));
  return *FItems[static_cast<size_t>(posizione - 1)];
}

// The returned reference points to the heap record, not to the vector slot, so it stays valid when
// later Adds grow the vector.
TVarnekLogData& TVarnekLogCatenaData::Add(std::unique_ptr<TVarnekLogData> record) {
  FItems.push_back(std::move(record));
  return *FItems.back();
}

// Only records already in the list change; records added afterwards keep their own values.
void TVarnekLogCatenaData::SetStatus(TStatus value) {
  for (auto& record : FItems) record->SetStatus(value);
}
void TVarnekLogCatenaData::SetIdCatena(int32_t value) {
  for (auto& record : FItems) record->IdCatena = value;
}
void TVarnekLogCatenaData::SetTipoCatena(TTipoCatena value) {
  for (auto& record : FItems) record->SetTipoCatena(value);
}
void TVarnekLogCatenaData::SetIdCatenaColl(int32_t value) {
  for (auto& record : FItems) record->IdCatenaColl = value;
}
void TVarnekLogCatenaData::SetFlag1(int32_t value) {
  for (auto& record : FItems) record->Flag1 = value;
}

// The first record's value stands for the whole chain, and the other records are not compared.
int32_t TVarnekLogCatenaData::GetIdCatena() const { return Empty() ? 0 : FItems.front()->IdCatena; }
TTipoCatena TVarnekLogCatenaData::GetTipoCatena() const {
  return Empty() ? TTipoCatena::tcNonDefinito : FItems.front()->GetTipoCatena();
}
int32_t TVarnekLogCatenaData::GetFlag1() const { return Empty() ? 0 : FItems.front()->Flag1; }

// The records' own CLASS_IN_CATENA texts are never read.
TClassInCatenaSet TVarnekLogCatenaData::GetCompletamento() const {
  TClassInCatenaSet result;
  for (int posizione = 1; posizione <= 4 && posizione <= Count(); ++posizione)
    result.Include(ClassInCatenaDiPosizione(posizione));
  return result;
}

// ---------------------------------------------------------------------------------------------------------------

void LeggiVarnekLog(const Row& row, TVarnekLogData& record) {
  record.Id = AsInt32(row, "ID");
  record.DataOra = row.AsDateTime("DATAORA");
  record.Certificato = row.AsString("CERTIFICATO");
  record.UserAutenticaz = AsInt32(row, "USER_AUTENTICAZ");
  record.DatoInput = row.AsString("DATOINPUT");
  // Status, ClassInCatena and TipoCatena are copied as raw texts. The Get methods turn an unknown
  // text into "not defined".
  record.Status = row.AsString("STATUS");
  record.Messaggio = row.AsString("MESSAGGIO");
  record.ClassInCatena = row.AsString("CLASS_IN_CATENA");
  record.IdCatena = AsInt32(row, "ID_CATENA");
  record.TipoCatena = row.AsString("TIPO_CATENA");
  record.IdCatenaColl = AsInt32(row, "ID_CATENA_COLL");
  record.Note = row.AsString("NOTE");
  record.Flag1 = AsInt32(row, "FLAG1");
  record.CodiceSituazione = AsInt32(row, "CODICESITUAZIONE");
  record.ControlloCodice = row.AsString("CONTROLLOCODICE");
}

// Every statement shares the caller's database and transaction.
TVarnekLogDataAccess::TVarnekLogDataAccess(Database& database, Transaction& transaction)
    : FDatabase(database),
      FTransaction(transaction),
      FEntranti(database, transaction, kSqlEntranti),
      FAperturaNonCollegata(database, transaction, kSqlAperturaNonCollegata),
      FAperturaNonCollegataDato1(database, transaction, kSqlAperturaNonCollegataDato1),
      FCatena(database, transaction, kSqlCatena),
      FUltimaRilevazione(database, transaction, kSqlUltimaRilevazione),
      FUltimeCateneChiuse(database, transaction, kSqlUltimeCateneChiuse),
      FUpdateOrInsert(database, transaction, kSqlUpdateOrInsert),
      FGenId(database, transaction, kSqlGenId),
      FGenIdCatena(database, transaction, kSqlGenIdCatena) {}

// Fetched rows are appended after any records already in the list. The result is true only if this
// call added a row, so a list that was already full and gets no new rows gives false.
bool TVarnekLogDataAccess::AppendRows(Statement& statement, TVarnekLogCatenaData& list) {
  bool added = false;
  statement.Execute();
  while (statement.Fetch()) {
    LeggiVarnekLog(statement.Current(), list.AddNew());
    added = true;
  }
  return added;
}

// Ids are appended after those already in the vector, and the result reflects only this call.
bool TVarnekLogDataAccess::AppendIds(Statement& statement, std::vector<int>& ids) {
  bool any = false;
  statement.Execute();
  while (statement.Fetch()) {
    ids.push_back(AsInt32(statement.Current(), "ID_CATENA"));
    any = true;
  }
  return any;
}

// `idCatena` is left unchanged when no row comes back.
bool TVarnekLogDataAccess::FirstId(Statement& statement, int& idCatena) {
  if (!statement.ExecuteAndFetchFirst()) return false;
  idCatena = AsInt32(statement.Current(), "ID_CATENA");
  return true;
}

bool TVarnekLogDataAccess::FindEntranti(int user, TVarnekLogCatenaData& list) {
  FEntranti.Bind("USER_AUTENTICAZ", user);
  return AppendRows(FEntranti, list);
}

bool TVarnekLogDataAccess::FindCatenaAperturaNonCollegata(int user, int& idCatena) {
  FAperturaNonCollegata.Bind("USER_AUTENTICAZ", user);
  return FirstId(FAperturaNonCollegata, idCatena);
}

bool TVarnekLogDataAccess::FindCatenaAperturaNonCollegata(int user, const std::string& dato1, int& idCatena) {
  FAperturaNonCollegataDato1.Bind("USER_AUTENTICAZ", user).Bind("DATOINPUT", dato1);
  return FirstId(FAperturaNonCollegataDato1, idCatena);
}

// Uses the same statement as FindCatenaAperturaNonCollegata but reads every row instead of the
// first.
bool TVarnekLogDataAccess::FindCateneAperturaNonCollegate(int user, std::vector<int>& ids) {
  FAperturaNonCollegata.Bind("USER_AUTENTICAZ", user);
  return AppendIds(FAperturaNonCollegata, ids);
}

bool TVarnekLogDataAccess::FindCateneAperturaNonCollegate(int user, const std::string& dato1,
                                                          std::vector<int>& ids) {
  FAperturaNonCollegataDato1.Bind("USER_AUTENTICAZ", user).Bind("DATOINPUT", dato1);
  return AppendIds(FAperturaNonCollegataDato1, ids);
}

// Appends to the list, so a caller wanting only this chain must clear the list first.
bool TVarnekLogDataAccess::LoadCatena(int idCatena, TVarnekLogCatenaData& list) {
  FCatena.Bind("ID_CATENA", idCatena);
  return AppendRows(FCatena, list);
}

// `record` is left untouched when the user has no such reading.
bool TVarnekLogDataAccess::FindUltimaRilevazione(int user, TVarnekLogData& record) {
  FUltimaRilevazione.Bind("USER_AUTENTICAZ", user);
  if (!FUltimaRilevazione.ExecuteAndFetchFirst()) return false;
  LeggiVarnekLog(FUltimaRilevazione.Current(), record);
  return true;
}

bool TVarnekLogDataAccess::FindUltimeCateneChiuse(int user, int count, std::vector<int>& ids) {
  FUltimeCateneChiuse.Bind("NUMEROELEMENTI", count).Bind("USER_AUTENTICAZ", user);
  return AppendIds(FUltimeCateneChiuse, ids);
}

void TVarnekLogDataAccess::UpdateOrInsert(TVarnekLogData& record) {
  // A zero Id takes the next VARNEKLOG_ID value and keeps it, so calling again with the same
  // record updates that row instead of inserting.
  TakeKeyIfZero(record.Id, FGenId);
  Statement& s = FUpdateOrInsert;
  BindKey(s, "ID", record.Id);
  BindOrNull(s, "DATAORA", record.DataOra);
  BindOrNull(s, "CERTIFICATO", record.Certificato);
  BindOrNull(s, "USER_AUTENTICAZ", record.UserAutenticaz);
  BindOrNull(s, "DATOINPUT", record.DatoInput);
  BindOrNull(s, "STATUS", record.Status);
  BindOrNull(s, "MESSAGGIO", record.Messaggio);
  BindOrNull(s, "CLASS_IN_CATENA", record.ClassInCatena);
  BindOrNull(s, "ID_CATENA", record.IdCatena);  // -1 (abandoned or invalid) is a value like any other
  BindOrNull(s, "TIPO_CATENA", record.TipoCatena);
  BindOrNull(s, "ID_CATENA_COLL", record.IdCatenaColl);
  BindOrNull(s, "NOTE", record.Note);
  BindOrNull(s, "FLAG1", record.Flag1);
  BindOrNull(s, "CODICESITUAZIONE", record.CodiceSituazione);
  BindOrNull(s, "CONTROLLOCODICE", record.ControlloCodice);
  s.Execute();
}

// The 64-bit generator value is narrowed to int.
int TVarnekLogDataAccess::GenIdCatena() { return static_cast<int>(NextGeneratorValue(FGenIdCatena)); }

}  // namespace varnek
