#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/DateTime.h"
#include "db/FbForward.h"
#include "db/Row.h"

namespace varnek::db::fb {
class Status;
}

namespace varnek::db {

class Database;
class Transaction;

// How the SQL text names its parameters: ":NAME" (turned into positional markers before prepare), or
// not at all (an EXECUTE BLOCK whose body reads its own variables with ":NAME").
enum class SqlParams { kNamed, kNone };

// A value bound to a parameter. Texts are UTF-8; the engine converts each value to the parameter's type,
// so a text may feed an INTEGER column and a number a VARCHAR, as the column types of a database allow.
struct ParamValue {
  enum class Kind { kNull, kText, kInteger, kDouble, kDateTime, kDate };
  Kind kind = Kind::kNull;
  std::string text;
  int64_t integer = 0;
  double real = 0;
  DateTime date_time;
};

// One SQL statement in a transaction (on that transaction's connection), prepared once on first use and reused
// with new values. Parameters are always bound, never pasted into the text. A bound value stays bound until it is
// bound again or ClearParams. Binding a name the SQL lacks, or executing while a parameter was never bound (NULL
// included: BindNull says so), is a fault of the program and throws std::logic_error naming the parameter.
class Statement {
 public:
  explicit Statement(Transaction& transaction, std::string sql = {}, SqlParams style = SqlParams::kNamed);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void SetSql(std::string sql, SqlParams style = SqlParams::kNamed);
  const std::string& Sql() const { return sql_; }
  // Another transaction on the same connection.
  void SetTransaction(Transaction& transaction);

  Statement& Bind(std::string_view name, std::string_view value);
  Statement& Bind(std::string_view name, const char* value) { return Bind(name, std::string_view(value)); }
  Statement& Bind(std::string_view name, const std::string& value) { return Bind(name, std::string_view(value)); }
  Statement& Bind(std::string_view name, int value) { return Bind(name, static_cast<int64_t>(value)); }
  Statement& Bind(std::string_view name, int64_t value);
  Statement& Bind(std::string_view name, double value);
  Statement& Bind(std::string_view name, DateTime value);
  Statement& BindDate(std::string_view name, DateTime value);
  Statement& BindNull(std::string_view name);
  bool HasParam(std::string_view name) const;
  void ClearParams();

  // Runs the statement. A SELECT opens its cursor (read it with Fetch); a statement with a single
  // output row (RETURNING, EXECUTE PROCEDURE) makes that row the current one.
  void Execute();
  // Moves to the next row; false at the end (the cursor is then closed).
  bool Fetch();
  const Row& Current() const { return row_; }
  void Close();
  // Rows inserted, updated or deleted by the last Execute.
  int64_t RowsAffected();

  // Convenience: Execute, then Fetch the first row; the cursor is closed afterwards.
  bool ExecuteAndFetchFirst();
  // The same for a look-up by values a client sent: a bound text that its column cannot hold (too long, or
  // outside the column's character set) matches no row instead of failing.
  bool FindFirst();
  // Execute for a query of several rows by values a client sent: false, with no rows to fetch, when a bound
  // text cannot match (as for FindFirst).
  bool ExecuteLookup();
  // The access plan the engine chose for the statement (it is prepared first), as "PLAN ..." lines.
  std::string Plan();

 private:
  friend class Database;
  struct Marker {
    std::string name;  // upper-cased
  };
  // Finds the parameter names of the SQL text (and the text the engine is given).
  void ReadMarkers();
  void RequireAllBound() const;
  // The first words of the SQL, to name the statement in a fault.
  std::string SqlStart() const;
  void Prepare();
  void Unprepare();
  Firebird::IMessageMetadata* BuildInputMetadata(std::vector<unsigned char>& buffer);
  void ReadRow();
  ParamValue& Slot(std::string_view name);
  [[noreturn]] void Fail(fb::Status& status);

  Database& database_;
  Transaction* transaction_;
  std::string sql_;
  SqlParams style_;
  std::string prepared_sql_;
  std::vector<std::string> markers_;                        // parameter name at each position
  std::vector<std::pair<std::string, ParamValue>> values_;  // by upper-cased name
  Firebird::IStatement* handle_ = nullptr;
  Firebird::IMessageMetadata* input_described_ = nullptr;
  Firebird::IMessageMetadata* output_ = nullptr;
  Firebird::IResultSet* cursor_ = nullptr;
  std::vector<unsigned char> out_buffer_;
  bool has_singleton_row_ = false;
  Row row_;
};

// Turns ":NAME" parameters into "?" markers, skipping quoted texts, quoted names and comments.
// Returns the rewritten SQL and fills the parameter name (upper-cased) of each marker.
std::string TranslateNamedParams(std::string_view sql, std::vector<std::string>& names);

}  // namespace varnek::db
