#pragma once
#include <cstdint>
#include <vector>

#include "db/Record.h"
#include "db/Statement.h"

namespace varnek::db {

// The reads that access classes run over their records' column lists.

// Reads the first row of a look-up by values a client sent (Statement::FindFirst) into the record; false, with
// the record untouched, when no row matches.
template <HasColumns R>
bool ReadFirst(Statement& query, R& record) {
  if (!query.FindFirst()) return false;
  ReadColumns(query.Current(), record);
  return true;
}

// Runs the query and reads every row.
template <HasColumns R>
std::vector<R> ReadAll(Statement& query) {
  std::vector<R> records;
  for (query.Execute(); query.Fetch();) ReadColumns(query.Current(), records.emplace_back());
  return records;
}

// Runs a look-up by values a client sent (Statement::ExecuteLookup) and reads every row: a value its column
// cannot hold is in no row, and the list is empty.
template <HasColumns R>
std::vector<R> LookUpAll(Statement& query) {
  std::vector<R> records;
  if (!query.ExecuteLookup()) return records;
  while (query.Fetch()) ReadColumns(query.Current(), records.emplace_back());
  return records;
}

// The first column of the first row of a look-up by values a client sent (a COUNT): 0 when no row matches.
int64_t CountOf(Statement& count_query);

}  // namespace varnek::db
