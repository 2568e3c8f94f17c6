#pragma once
// Whether texts fit the columns they are about to be written to, asked of the engine before the write: a text
// too long for its column, or holding a character outside the column's character set, is then refused with a
// message naming the column and its limit, instead of the engine's bare error from the write.
#include <string>
#include <vector>

#include "db/Record.h"

namespace varnek::db {

class Transaction;

struct ColumnText {
  const char* column;
  const std::string* text;
};

// Throws OperationError for the first text that its column of `table` cannot hold:
// "Valore troppo lungo per <TABLE>.<COLUMN> (al massimo <width> caratteri)" or
// "Valore con caratteri non ammessi per <TABLE>.<COLUMN> (set di caratteri <charset>)". Empty texts are not asked.
void RequireTextsFit(Transaction& transaction, const std::string& table, const std::vector<ColumnText>& texts);

// Collects the text members of a column list.
struct TextColumnCollector {
  std::vector<ColumnText> texts;

  template <class T, class... Tags>
  void operator()(const char*, const T&, Tags...) {}
  template <class... Tags>
  void operator()(const char* column, const std::string& text, Tags...) {
    texts.push_back({column, &text});
  }
  template <size_t Width, class... Tags>
  void operator()(const char* column, const TextField<Width>& text, Tags...) {
    texts.push_back({column, &text.Str()});
  }
};

// The same for every text column of a record.
template <HasColumns R>
void RequireTextsFit(Transaction& transaction, const std::string& table, R& record) {
  TextColumnCollector collector;
  record.Columns(collector);
  RequireTextsFit(transaction, table, collector.texts);
}

}  // namespace varnek::db
