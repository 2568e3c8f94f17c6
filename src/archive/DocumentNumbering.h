#pragma once
#include <string>
#include <string_view>

#include "common/DateTime.h"

namespace varnek::db {
class Transaction;
}  // namespace varnek::db

namespace varnek::archive {

// How a numbering line of the management system (LINEE) numbers its documents.
struct NumberingLine {
  int digits = 4;         // NCIFRENUMDOC
  std::string suffix;     // ESTENSIONENUMERAZIONE
  std::string generator;  // NOMENUMERATORE, when ABILITANUMERATORE is 1
  bool by_date = false;   // INCREMENTONUMDOCDATAPIUREC: count among the line's latest date, not the year
  bool found = false;     // the line has a row
};

// The number after `previous` among counted documents: its first `digits` characters as an integer plus one,
// padded back to `digits`, followed by the suffix, or by the rest of the previous number when the line has no
// suffix. An empty text when the first characters are not a number.
std::string NextCountedNumber(std::string_view previous, int digits, std::string_view suffix);
// `value` left-padded with zeros to `digits` characters.
std::string ZeroPadded(long long value, int digits);

// Gives the next document number of a line, for one table of documents (LINEA, DATADOCUMENTO, NDOCUMENTO),
// in the caller's transaction. Numbers of a line that counts its documents are serialised by locking the line's
// row until the caller's transaction ends: a request that meets another one numbering the same line fails at
// once (the snapshot could not see that one's document) instead of giving the same number twice.
class DocumentNumbering {
 public:
  // `table` is a document table named by the program, never outside input.
  DocumentNumbering(db::Transaction& transaction, std::string table, DateTime today);

  NumberingLine ReadLine(const std::string& line);
  // The next number, at most 12 characters; fails with OperationError (or the database's error) when none can be
  // given.
  std::string Next(const std::string& line);

 private:
  std::string FromGenerator(const NumberingLine& settings);
  std::string Counted(const std::string& line, const NumberingLine& settings);
  void LockLine(const std::string& line);

  db::Transaction& transaction_;
  std::string table_;
  DateTime today_;
};

}  // namespace varnek::archive
