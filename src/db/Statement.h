#pragma once
#include <firebird/Interface.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/DateTime.h"
#include "db/Row.h"

namespace varnek::fb {
class Status;
}

namespace varnek {

class Database;
class Transaction;

// How the SQL text names its parameters: ":NAME" (turned into positional markers before prepare), or
// not at all (an EXECUTE BLOCK whose body reads its own variables with ":NAME").
enum class SqlParams { Named, None };

// A value bound to a parameter. Texts are UTF-8; the engine converts each value to the parameter's type,
// so a text may feed an INTEGER column and a number a VARCHAR, as the column types of a database allow.
struct ParamValue {
  enum class Kind { Null, Text, Integer, Double, DateTime, Date };
  Kind kind = Kind::Null;
  std::string text;
  int64_t integer = 0;
  double real = 0;
  TDateTime dateTime;
};

// One SQL statement on a connection, prepared once on first use and reused with new values.
// Parameters are always bound, never pasted into the text.
class Statement {
 public:
  Statement(Database& database, Transaction& transaction, std::string sql = {}, SqlParams style = SqlParams::Named);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void SetSql(std::string sql, SqlParams style = SqlParams::Named);
  const std::string& Sql() const { return FSql; }
  void SetTransaction(Transaction& transaction);

  Statement& Bind(std::string_view name, std::string_view value);
  Statement& Bind(std::string_view name, const char* value) { return Bind(name, std::string_view(value)); }
  Statement& Bind(std::string_view name, const std::string& value) { return Bind(name, std::string_view(value)); }
  Statement& Bind(std::string_view name, int value) { return Bind(name, static_cast<int64_t>(value)); }
  Statement& Bind(std::string_view name, int64_t value);
  Statement& Bind(std::string_view name, double value);
  Statement& Bind(std::string_view name, TDateTime value);
  Statement& BindDate(std::string_view name, TDateTime value);
  Statement& BindNull(std::string_view name);
  bool HasParam(std::string_view name) const;
  void ClearParams();

  // Runs the statement. A SELECT opens its cursor (read it with Fetch); a statement with a single
  // output row (RETURNING, EXECUTE PROCEDURE) makes that row the current one.
  void Execute();
  // Moves to the next row; false at the end (the cursor is then closed).
  bool Fetch();
  const Row& Current() const { return FRow; }
  void Close();
  // Rows inserted, updated or deleted by the last Execute.
  int64_t RowsAffected();

  // Convenience: Execute, then Fetch the first row; the cursor is closed afterwards.
  bool ExecuteAndFetchFirst();

 private:
  friend class Database;
  struct Marker {
    std::string name;  // upper-cased
  };
  void Prepare();
  void Unprepare();
  Firebird::IMessageMetadata* BuildInputMetadata(std::vector<unsigned char>& buffer);
  void ReadRow();
  ParamValue& Slot(std::string_view name);
  [[noreturn]] void Fail(fb::Status& status);

  Database& FDatabase;
  Transaction* FTransaction;
  std::string FSql;
  SqlParams FStyle;
  std::string FPreparedSql;
  std::vector<std::string> FMarkers;               // parameter name at each position
  std::vector<std::pair<std::string, ParamValue>> FValues;  // by upper-cased name
  Firebird::IStatement* FHandle = nullptr;
  Firebird::IMessageMetadata* FInputDescribed = nullptr;
  Firebird::IMessageMetadata* FOutput = nullptr;
  Firebird::IResultSet* FCursor = nullptr;
  std::vector<unsigned char> FOutBuffer;
  bool FHasSingletonRow = false;
  Row FRow;
};

// Turns ":NAME" parameters into "?" markers, skipping quoted texts, quoted names and comments.
// Returns the rewritten SQL and fills the parameter name (upper-cased) of each marker.
std::string TranslateNamedParams(std::string_view sql, std::vector<std::string>& names);

}  // namespace varnek
