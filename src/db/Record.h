#pragma once
#include <fmt/core.h>

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/DateTime.h"
#include "db/Row.h"

namespace varnek::db {

class Statement;

// ---------------------------------------------------------------------------------------------------------------
// Record fields
// ---------------------------------------------------------------------------------------------------------------

// The first `width` characters of a UTF-8 text (a byte that starts no valid sequence counts as one character).
std::string CutText(std::string_view text, size_t width);

// A text field of a record class: whatever is assigned (by the program or read from a row) is cut to the
// column's width, without notice.
template <size_t Width>
class TextField {
 public:
  static constexpr size_t kWidth = Width;

  TextField() = default;
  explicit TextField(std::string_view text) : text_(CutText(text, Width)) {}
  TextField& operator=(std::string_view text) {
    text_ = CutText(text, Width);
    return *this;
  }

  const std::string& Str() const { return text_; }
  operator const std::string&() const { return text_; }
  bool empty() const { return text_.empty(); }
  size_t size() const { return text_.size(); }

  bool operator==(const TextField&) const = default;
  friend bool operator==(const TextField& field, std::string_view text) { return field.text_ == text; }
  friend std::ostream& operator<<(std::ostream& out, const TextField& field) { return out << field.text_; }

 private:
  std::string text_;
};

// An enumeration stored as fixed values (texts or integers), one per enumerator in declaration order.
// A stored value is compared exactly with each, from the last enumerator to the first; a value that matches
// none reads as the first enumerator.
template <class Enum, class Stored, size_t N>
Enum FromStored(const std::array<Stored, N>& stored, const auto& value) {
  for (size_t i = N; i-- > 0;)
    if (stored[i] == value) return static_cast<Enum>(i);
  return static_cast<Enum>(0);
}

template <class Enum, class Stored, size_t N>
const Stored& ToStored(const std::array<Stored, N>& stored, Enum value) {
  auto index = static_cast<size_t>(value);
  return stored[index < N ? index : 0];
}

// ---------------------------------------------------------------------------------------------------------------
// The write convention of every access class
// ---------------------------------------------------------------------------------------------------------------
// The key (and a column declared kAlwaysWritten) is always written; every other empty text, zero number and zero
// date is written as NULL. A record whose key is 0 first takes the next value of its table's generator
// (GeneratedKeyTable).

void BindKey(Statement& statement, std::string_view name, int64_t key);
void BindOrNull(Statement& statement, std::string_view name, std::string_view text);
template <size_t Width>
void BindOrNull(Statement& statement, std::string_view name, const TextField<Width>& text) {
  BindOrNull(statement, name, std::string_view(text.Str()));
}
void BindOrNull(Statement& statement, std::string_view name, int value);
void BindOrNull(Statement& statement, std::string_view name, int64_t value);
void BindOrNull(Statement& statement, std::string_view name, double value);
// Timestamp parameter; BindDateOrNull for DATE columns.
void BindOrNull(Statement& statement, std::string_view name, DateTime value);
void BindDateOrNull(Statement& statement, std::string_view name, DateTime value);
// Keeps overloads of text and number apart for string literals.
inline void BindOrNull(Statement& statement, std::string_view name, const char* text) {
  BindOrNull(statement, name, std::string_view(text));
}
inline void BindOrNull(Statement& statement, std::string_view name, const std::string& text) {
  BindOrNull(statement, name, std::string_view(text));
}

// ---------------------------------------------------------------------------------------------------------------
// Column lists
// ---------------------------------------------------------------------------------------------------------------
// A record class declares its columns once, and that list both reads a fetched row and binds the parameters of
// a write statement (named as the columns) by the write convention above:
//
//   struct Reading {
//     int32_t id = 0;
//     DateTime timestamp;
//     db::TextField<64> input;
//     template <class V> void Columns(V& v) {
//       v("ID", id, db::kKeyColumn);
//       v("DATAORA", timestamp);
//       v("DATOINPUT", input);
//     }
//   };
//
// Member types: any integer type, double, std::string, TextField<W> and DateTime (a TIMESTAMP column, or a DATE
// column declared with v("GIORNO", day, db::kDateColumn)). A column the row lacks reads as NULL does: 0, empty
// text or a zero date, so optional columns of older archives need no special case.

// The key column: written even when 0.
struct KeyColumnTag {};
inline constexpr KeyColumnTag kKeyColumn{};
// Another integer column written even when 0: a flag the management system reads as 0 or 1, never as NULL.
struct AlwaysWrittenTag {};
inline constexpr AlwaysWrittenTag kAlwaysWritten{};
// A DATE column: bound without its time of day.
struct DateColumnTag {};
inline constexpr DateColumnTag kDateColumn{};

// Accepts any column; recognises the classes that have a column list.
struct ColumnProbe {
  template <class... A>
  void operator()(const char*, A&...) {}
};

template <class R>
concept HasColumns = requires(R& record, ColumnProbe& probe) {
  record.Columns(probe);
};

class RowReader {
 public:
  explicit RowReader(const Row& row) : row_(row) {}

  template <class T>
  void operator()(const char* column, T& value) {
    Read(ValueOf(column), value);
  }
  template <std::integral T>
  void operator()(const char* column, T& key, KeyColumnTag) {
    Read(ValueOf(column), key);
  }
  template <std::integral T>
  void operator()(const char* column, T& value, AlwaysWrittenTag) {
    Read(ValueOf(column), value);
  }
  void operator()(const char* column, DateTime& day, DateColumnTag) { Read(ValueOf(column), day); }

 private:
  // The column's value; a NULL value when the row lacks the column.
  const FieldValue& ValueOf(std::string_view column) const;

  template <std::integral T>
  static void Read(const FieldValue& from, T& to) {
    to = static_cast<T>(Row::ToInteger(from));
  }
  static void Read(const FieldValue& from, double& to) { to = Row::ToDouble(from); }
  static void Read(const FieldValue& from, std::string& to) { to = Row::ToString(from); }
  template <size_t Width>
  static void Read(const FieldValue& from, TextField<Width>& to) {
    to = Row::ToString(from);
  }
  static void Read(const FieldValue& from, DateTime& to) { to = Row::ToDateTime(from); }

  const Row& row_;
};

class ColumnBinder {
 public:
  explicit ColumnBinder(Statement& statement) : statement_(statement) {}

  template <class T>
  void operator()(const char* column, const T& value) {
    BindOrNull(statement_, column, value);
  }
  template <std::integral T>
  void operator()(const char* column, const T& key, KeyColumnTag) {
    BindKey(statement_, column, key);
  }
  template <std::integral T>
  void operator()(const char* column, const T& value, AlwaysWrittenTag) {
    BindKey(statement_, column, value);
  }
  void operator()(const char* column, const DateTime& day, DateColumnTag) { BindDateOrNull(statement_, column, day); }

 private:
  Statement& statement_;
};

// Fills every member of the record from a fetched row.
template <HasColumns R>
void ReadColumns(const Row& row, R& record) {
  RowReader reader(row);
  record.Columns(reader);
}

// Binds every column of the record as the parameter of the same name. The list is a visit of a mutable record,
// as the write paths hold one (a new record takes its key before it is written).
template <HasColumns R>
void BindColumns(Statement& statement, R& record) {
  ColumnBinder binder(statement);
  record.Columns(binder);
}

// The names of a record's columns, in declaration order.
class ColumnNameList {
 public:
  template <class T, class... Tag>
  void operator()(const char* column, T&, Tag...) {
    names_.emplace_back(column);
  }
  const std::vector<std::string>& Names() const { return names_; }

 private:
  std::vector<std::string> names_;
};

template <HasColumns R>
std::vector<std::string> ColumnNamesOf() {
  R record;
  ColumnNameList list;
  record.Columns(list);
  return list.Names();
}

// Calls `visit(column, key)` for the record's key column (the one declared with kKeyColumn).
template <class Visit>
class KeyColumnVisitor {
 public:
  explicit KeyColumnVisitor(Visit& visit) : visit_(visit) {}
  template <class T, class... Tag>
  void operator()(const char*, T&, Tag...) {}
  template <std::integral T>
  void operator()(const char* column, T& key, KeyColumnTag) {
    visit_(column, key);
  }

 private:
  Visit& visit_;
};

template <HasColumns R, class Visit>
void VisitKeyColumn(R& record, Visit&& visit) {
  KeyColumnVisitor<std::remove_reference_t<Visit>> visitor(visit);
  record.Columns(visitor);
}

// The write statements of a column list, each column bound as the parameter of its name:
// "INSERT INTO T(A, B) VALUES(:A, :B)" and "UPDATE OR INSERT INTO T(A, B) VALUES(:A, :B)" (the table's primary key
// decides between update and insert).
std::string InsertSql(std::string_view table, const std::vector<std::string>& columns);
std::string UpdateOrInsertSql(std::string_view table, const std::vector<std::string>& columns);
// The select list of a column list ("A, B"): a query reads exactly the columns its record declares.
std::string SelectList(const std::vector<std::string>& columns);

// Runs a one-value query (a "SELECT GEN_ID(<generator>,1) FROM RDB$DATABASE" prepared by the access class)
// and returns the first column of its row; fails when no row comes back.
int64_t NextGeneratorValue(Statement& generator_query);

}  // namespace varnek::db

// Text fields format as their text with fmt::format (fmt::sprintf takes .Str()).
template <size_t Width>
struct fmt::formatter<varnek::db::TextField<Width>> : fmt::formatter<std::string_view> {
  template <class FormatContext>
  auto format(const varnek::db::TextField<Width>& field, FormatContext& context) const {
    return fmt::formatter<std::string_view>::format(field.Str(), context);
  }
};
