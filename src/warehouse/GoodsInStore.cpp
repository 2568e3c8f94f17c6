/*
 * Runs the goods-in reads and writes inside one transaction that the caller passes to the
 * constructor. Each look-up binds its parameters to one of the statements built there. It then
 * copies either the first row or all rows into IncomingNote, Supplier or ReceivedPackage through
 * each struct's Columns mapping. New notes and packages are written through generated-key tables,
 * and the same tables supply the next ids. Some queries alias an aggregate to a note column so
 * that IncomingNote can carry the answer.
 */
#include "warehouse/GoodsInStore.h"

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "db/RecordQueries.h"
#include "db/Transaction.h"

namespace varnek::warehouse {

namespace {

constexpr const char* kSqlNoteById = "SELECT * FROM DDTCAR WHERE ID=:ID";
// IS NOT DISTINCT FROM lets a NULL supplier parameter match rows whose supplier is NULL, which a
// plain equals would never do.
constexpr const char* kSqlNoteByKey =
    "SELECT * FROM DDTCAR WHERE LINEA=:LINEA AND DATADOCUMENTO=:DATADOCUMENTO AND NDOCUMENTO=:NDOCUMENTO AND "
    "CODICEFORNITORE IS NOT DISTINCT FROM :CODICEFORNITORE ORDER BY DATADOCUMENTO, NDOCUMENTO";
// The latest date and the highest number are read as the note columns they are named after.
constexpr const char* kSqlLatestDate = "SELECT MAX(DATADOCUMENTO) AS DATADOCUMENTO FROM DDTCAR WHERE LINEA=:LINEA";
// NDOCUMENTO is text, so the descending order is textual: between "9" and "10", "9" comes first
// and is returned.
constexpr const char* kSqlHighestNumber =
    "SELECT FIRST 1 NDOCUMENTO FROM DDTCAR WHERE LINEA=:LINEA AND DATADOCUMENTO BETWEEN :DATADOCUMENTO_INIZIO AND "
    ":DATADOCUMENTO_FINE ORDER BY NDOCUMENTO DESC";
// COALESCE treats a NULL unloaded flag as 0, so those notes count as open. FIRST 5 with ID DESC
// keeps the five highest ids. Only three columns come back.
constexpr const char* kSqlOpenNotes =
    "SELECT FIRST 5 ID, DATADOCUMENTO, NDOCUMENTO FROM DDTCAR WHERE COALESCE(SCARICATO,0)=0 AND LINEA=:LINEA AND "
    "CODICEFORNITORE=:CODICEFORNITORE AND DATADOCUMENTO BETWEEN :DATADOCUMENTO_INIZIO AND :DATADOCUMENTO_FINE ORDER "
    "BY ID DESC";
// The inner query collects distinct supplier codes from orders due in the range that have at least
// one line still open. Nulls count as zero: ordered 10, delivered 6, cancelled NULL gives 10 > 6,
// so the line is open. The join with FORNITO drops codes that have no supplier row.
constexpr const char* kSqlSuppliersDue =
    "SELECT B.CODICE, B.RAGSOC FROM (SELECT DISTINCT AA.CODICECLIENTE AS CODICEFORNITORE FROM ORDF AA INNER JOIN "
    "MOVORD AB ON AA.LINEA=AB.RIFLINEADOC AND AA.ID=AB.RIFIDDOC WHERE AA.DATACONSEGNA BETWEEN :DATACONSEGNA_INIZIO "
    "AND :DATACONSEGNA_FINE AND "
    "COALESCE(AB.QUANTITAORDINATA,0)>COALESCE(AB.QUANTITAEVASA,0)+COALESCE(AB.QUANTITAANNULLATA,0)) A INNER JOIN "
    "FORNITO B ON A.CODICEFORNITORE=B.CODICE ORDER BY B.RAGSOC";
// CONTAINING matches the text anywhere in the name, not only at its start.
constexpr const char* kSqlSuppliersNamed =
    "SELECT CODICE, RAGSOC FROM FORNITO WHERE RAGSOC CONTAINING :TESTO ORDER BY RAGSOC";
constexpr const char* kSqlPackage = "SELECT * FROM COLPAL_IN WHERE CODICECOLPAL=:CODICECOLPAL";

}  // namespace

// notes_ and packages_ each pair a table with the generator that supplies its ids.
GoodsInStore::GoodsInStore(db::Transaction& transaction)
    : lines_(transaction),
      note_by_id_(transaction, kSqlNoteById),
      note_by_key_(transaction, kSqlNoteByKey),
      latest_date_(transaction, kSqlLatestDate),
      highest_number_(transaction, kSqlHighestNumber),
      open_notes_(transaction, kSqlOpenNotes),
      notes_(transaction, "DDTCAR", "IDDDTCARCOUNTER"),
      supplier_(transaction, archive::PartyByCodeSql(archive::kSupplierTable)),
      suppliers_due_(transaction, kSqlSuppliersDue),
      suppliers_named_(transaction, kSqlSuppliersNamed),
      package_(transaction, kSqlPackage),
      packages_(transaction, "COLPAL_IN", "ID_COLPAL_COUNTER") {}

// Falls back to 0 when the trimmed digits are not a number. " 6 " gives 6, while "" or "x" gives 0
// and so means a free format.
int NoteNumberDigits(const archive::NumberingLine& line) { return StrToIntDef(Trim(line.digits), 0); }

bool GoodsInStore::FindNote(int id, IncomingNote& to) {
  note_by_id_.Bind("ID", id);
  return db::ReadFirst(note_by_id_, to);
}

bool GoodsInStore::FindNote(const std::string& line, DateTime date, const std::string& number,
                            const std::string& supplier, IncomingNote& to) {
  note_by_key_.Bind("LINEA", line).BindDate("DATADOCUMENTO", date).Bind("NDOCUMENTO", number);
  // An empty supplier is bound as NULL, which kSqlNoteByKey then matches only against notes
  // without a supplier.
  db::BindOrNull(note_by_key_, "CODICEFORNITORE", supplier);
  return db::ReadFirst(note_by_key_, to);
}

DateTime GoodsInStore::LatestNoteDate(const std::string& line) {
  latest_date_.Bind("LINEA", line);
  IncomingNote latest;
  // The MAX column is aliased DATADOCUMENTO, so it lands in the note's date field. A default
  // DateTime is returned when no row is read.
  return db::ReadFirst(latest_date_, latest) ? latest.date : DateTime{};
}

std::string GoodsInStore::HighestNumber(const std::string& line, DateTime first_day, DateTime last_day) {
  highest_number_.Bind("LINEA", line)
      .BindDate("DATADOCUMENTO_INIZIO", first_day)
      .BindDate("DATADOCUMENTO_FINE", last_day);
  IncomingNote highest;
  // The single NDOCUMENTO column fills only number; the other fields of the scratch note are not
  // used.
  return db::ReadFirst(highest_number_, highest) ? highest.number : std::string();
}

std::vector<IncomingNote> GoodsInStore::OpenNotes(const std::string& line, const std::string& supplier,
                                                  DateTime first_day, DateTime last_day) {
  open_notes_.Bind("LINEA", line)
      .Bind("CODICEFORNITORE", supplier)
      .BindDate("DATADOCUMENTO_INIZIO", first_day)
      .BindDate("DATADOCUMENTO_FINE", last_day);
  std::vector<IncomingNote> notes = db::LookUpAll<IncomingNote>(open_notes_);
  // The query returns only id, date and number, so the line is copied from the argument. The other
  // fields keep their defaults.
  for (IncomingNote& note : notes) note.line = line;
  return notes;
}

void GoodsInStore::Insert(IncomingNote& note) { notes_.Insert(note); }

bool GoodsInStore::FindSupplier(const std::string& code, Supplier& to) {
  supplier_.Bind("CODICE", code);
  return db::ReadFirst(supplier_, to);
}

std::vector<Supplier> GoodsInStore::SuppliersDue(DateTime first_day, DateTime last_day) {
  suppliers_due_.BindDate("DATACONSEGNA_INIZIO", first_day).BindDate("DATACONSEGNA_FINE", last_day);
  return db::LookUpAll<Supplier>(suppliers_due_);
}

std::vector<Supplier> GoodsInStore::SuppliersNamed(const std::string& text) {
  suppliers_named_.Bind("TESTO", text);
  return db::LookUpAll<Supplier>(suppliers_named_);
}

bool GoodsInStore::FindPackage(const std::string& code, ReceivedPackage& to) {
  package_.Bind("CODICECOLPAL", code);
  return db::ReadFirst(package_, to);
}

void GoodsInStore::Insert(ReceivedPackage& package) { packages_.Insert(package); }

// The generator's value is narrowed to the 32-bit id column type.
int32_t GoodsInStore::NextNoteId() { return static_cast<int32_t>(notes_.NextKey()); }

int32_t GoodsInStore::NextPackageId() { return static_cast<int32_t>(packages_.NextKey()); }

}  // namespace varnek::warehouse
