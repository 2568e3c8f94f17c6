#pragma once
// The numbering lines of the management system (LINEE) and the next document number of a line. Every family that
// numbers or lists documents reads its lines here; each keeps its own rules over them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/DateTime.h"
#include "db/Statement.h"

namespace varnek::db {
class Transaction;
}  // namespace varnek::db

namespace varnek::archive {

// A row of LINEE with every column a family reads. Lines are read whole ("SELECT *"): a column an older archive
// lacks reads empty.
struct NumberingLine {
  std::string name;                   // NOME
  std::string kind;                   // TIPO, the kind text of the line's documents ("DCAR": incoming notes)
  std::string suffix;                 // ESTENSIONENUMERAZIONE, appended to the numbers
  std::string default_document_type;  // TIPODOCDEF
  // NCIFRENUMDOC as stored: the families read an empty value differently (four digits, or a free format).
  std::string digits;
  int32_t by_latest_date = 0;      // INCREMENTONUMDOCDATAPIUREC 1: numbers follow the latest date, not the year
  int32_t no_duplicate_check = 0;  // NOVALIDAZDUPLICAZNUM
  int32_t generator_enabled = 0;   // ABILITANUMERATORE 1: numbers come from the generator NOMENUMERATORE
  std::string generator;           // NOMENUMERATORE

  template <class V>
  void Columns(V& v) {
    v("NOME", name);
    v("TIPO", kind);
    v("ESTENSIONENUMERAZIONE", suffix);
    v("TIPODOCDEF", default_document_type);
    v("NCIFRENUMDOC", digits);
    v("INCREMENTONUMDOCDATAPIUREC", by_latest_date);
    v("NOVALIDAZDUPLICAZNUM", no_duplicate_check);
    v("ABILITANUMERATORE", generator_enabled);
    v("NOMENUMERATORE", generator);
  }
};

// The numbering lines in a transaction of the caller. Each statement is prepared on first use and reused.
class NumberingLines {
 public:
  explicit NumberingLines(db::Transaction& transaction);
  NumberingLines(const NumberingLines&) = delete;
  NumberingLines& operator=(const NumberingLines&) = delete;

  bool Find(const std::string& name, NumberingLine& to);
  // The lines whose kind is the text as given, in the order read.
  std::vector<NumberingLine> OfKind(const std::string& kind_text);
  // Every line, by name.
  std::vector<NumberingLine> All();
  // Holds the line's row until the transaction ends, so that numbering (or finding and creating) a document of
  // the line is one step for concurrent requests: a row held by another transaction fails at once (a database
  // error, SQL code -913) instead of letting both see the same documents. A line without a row holds nothing.
  void Lock(const std::string& name);

 private:
  db::Statement by_name_, of_kind_, all_, lock_;
};

// The counter a document number starts with: its first `digits` characters as an integer; nothing when they are
// not one.
std::optional<int> LeadingCounter(std::string_view number, int digits);
// `value` left-padded with zeros to `digits` characters, never cut.
std::string ZeroPadded(long long value, int digits);
// The number after `previous` among counted documents: its leading counter plus one, padded back to `digits`,
// followed by the suffix, or by the rest of the previous number when the line has no suffix. An empty text when
// the previous number does not start with a counter.
std::string NextCountedNumber(std::string_view previous, int digits, std::string_view suffix);

// Gives the next document number of a line, for one table of documents (LINEA, DATADOCUMENTO, NDOCUMENTO), in
// the caller's transaction. A line without a row counts with four digits and no suffix; a line with an empty digit
// count counts with four. Numbers of a line that counts its documents are serialised by locking the line's row
// (NumberingLines::Lock): a request that meets another one numbering the same line fails at once (the snapshot
// could not see that one's document) instead of giving the same number twice.
class DocumentNumbering {
 public:
  // `table` is a document table named by the program, never outside input.
  DocumentNumbering(db::Transaction& transaction, std::string table, DateTime today);

  // The next number, at most 12 characters; fails with OperationError (or the database's error) when none can be
  // given.
  std::string Next(const std::string& line);

 private:
  std::string FromGenerator(const std::string& generator, int digits, const std::string& suffix);
  std::string Counted(const std::string& line, int digits, const std::string& suffix, bool by_latest_date);

  db::Transaction& transaction_;
  NumberingLines lines_;
  std::string table_;
  DateTime today_;
};

}  // namespace varnek::archive
