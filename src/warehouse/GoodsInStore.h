#pragma once
// The goods-in tables of the company archive: incoming delivery notes (DDTCAR), suppliers (FORNITO), the orders
// that propose suppliers (ORDF, MOVORD) and the parcels and pallets received (COLPAL_IN). The notes' numbering
// lines are read through archive::NumberingLines.
#include <cstdint>
#include <string>
#include <vector>

#include "archive/DocumentNumbering.h"
#include "archive/Parties.h"
#include "common/DateTime.h"
#include "db/GeneratedKeyTable.h"
#include "db/Record.h"
#include "db/Statement.h"

namespace varnek::db {
class Transaction;
}

namespace varnek::warehouse {

// A row of DDTCAR.
struct IncomingNote {
  int32_t id = 0;  // 0: not stored yet
  std::string line;
  DateTime date;
  std::string number;
  std::string supplier_code;  // empty: none
  std::string document_type;
  int32_t operator_code = 0;
  db::TextField<20> series_code;
  // Flags of the management system, written 0 when the note is made.
  int16_t invoiced = 0;
  int16_t printed = 0;
  int16_t unloaded = 0;
  int16_t exemption_notes = 0;

  template <class V>
  void Columns(V& v) {
    v("ID", id, db::kKeyColumn);
    v("LINEA", line);
    v("DATADOCUMENTO", date, db::kDateColumn);
    v("NDOCUMENTO", number);
    v("CODICEFORNITORE", supplier_code);
    v("TIPODOCUMENTO", document_type);
    v("OPERATORE", operator_code);
    v("SERDOC", series_code);
    v("FATTURATO", invoiced, db::kAlwaysWritten);
    v("STAMPATO", printed, db::kAlwaysWritten);
    v("SCARICATO", unloaded, db::kAlwaysWritten);
    v("GENERARENOTEESENZIONE", exemption_notes, db::kAlwaysWritten);
  }
};

// The rules of goods-in over a numbering line: an incoming note line is one of kind "DCAR"; its digit count is
// that of a note number, none (0, or no value) meaning a free format.
inline bool IsIncomingNoteLine(const archive::NumberingLine& line) { return line.kind == "DCAR"; }
int NoteNumberDigits(const archive::NumberingLine& line);

using Supplier = archive::PartyRow;

// A parcel or pallet received: a row of COLPAL_IN.
struct ReceivedPackage {
  int32_t id = 0;  // 0: not stored yet
  db::TextField<20> code;
  db::TextField<8> note_line;
  int32_t note_id = 0;
  DateTime received;
  int32_t operator_code = 0;

  template <class V>
  void Columns(V& v) {
    v("ID_COLPAL", id, db::kKeyColumn);
    v("CODICECOLPAL", code);
    v("LINEADOCIN", note_line);
    v("IDDOCIN", note_id);
    v("DATAORAIN", received);
    v("OPERATOREIN", operator_code);
  }
};

// The goods-in tables in a transaction of the caller; it never starts, commits or rolls back. Each statement is
// prepared on first use and reused. Look-ups by values a client sent find nothing for a value its column cannot
// hold.
class GoodsInStore {
 public:
  explicit GoodsInStore(db::Transaction& transaction);
  GoodsInStore(const GoodsInStore&) = delete;
  GoodsInStore& operator=(const GoodsInStore&) = delete;

  // The notes' numbering lines.
  archive::NumberingLines& lines() { return lines_; }

  bool FindNote(int id, IncomingNote& to);
  // The note with these line, date, number and supplier (an empty supplier matches only notes without one).
  bool FindNote(const std::string& line, DateTime date, const std::string& number, const std::string& supplier,
                IncomingNote& to);
  // The line's latest document date (zero when the line has no note).
  DateTime LatestNoteDate(const std::string& line);
  // The highest number (compared as text) of the line's notes dated within the days; empty when none.
  std::string HighestNumber(const std::string& line, DateTime first_day, DateTime last_day);
  // Up to five notes of a supplier on the line dated within the days and not unloaded yet, newest first.
  std::vector<IncomingNote> OpenNotes(const std::string& line, const std::string& supplier, DateTime first_day,
                                      DateTime last_day);
  // Writes a new note; a note with id 0 takes one from the generator first, and keeps it. An id already in the
  // table fails instead of replacing that note.
  void Insert(IncomingNote& note);
  // The next id of a note, from its generator.
  int32_t NextNoteId();

  bool FindSupplier(const std::string& code, Supplier& to);
  // Suppliers with purchase-order lines still open and due within the days, by name.
  std::vector<Supplier> SuppliersDue(DateTime first_day, DateTime last_day);
  // Suppliers whose name contains the text (case-insensitive), by name.
  std::vector<Supplier> SuppliersNamed(const std::string& text);

  bool FindPackage(const std::string& code, ReceivedPackage& to);
  // Writes a new package as Insert(IncomingNote&) does.
  void Insert(ReceivedPackage& package);
  // The next id of a package, from its generator.
  int32_t NextPackageId();

 private:
  archive::NumberingLines lines_;
  db::Statement note_by_id_, note_by_key_, latest_date_, highest_number_, open_notes_;
  db::GeneratedKeyTable<IncomingNote> notes_;
  db::Statement supplier_, suppliers_due_, suppliers_named_, package_;
  db::GeneratedKeyTable<ReceivedPackage> packages_;
};

}  // namespace varnek::warehouse
