#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/DateTime.h"

namespace varnek::db {

// One column value as fetched. Numbers keep their kind so that a NUMERIC reads back exactly.
struct FieldValue {
  enum class Kind { kNull, kText, kInteger, kScaled, kFloat, kDateTime, kDate, kTime, kBoolean };
  Kind kind = Kind::kNull;
  std::string text;     // Text (valid UTF-8)
  int64_t integer = 0;  // Integer, Scaled (value * 10^-scale), Boolean
  int scale = 0;        // Scaled: negative decimal scale
  double real = 0;      // Float
  DateTime date_time;   // DateTime, Date, Time (time-of-day as milliseconds)
};

// A fetched row, read by column name (case-insensitive, first column of a name wins).
// NULL reads as 0, empty text, false or a zero date.
class Row {
 public:
  bool Has(std::string_view name) const { return IndexOf(name) >= 0; }
  int IndexOf(std::string_view name) const;
  size_t ColumnCount() const { return values_.size(); }
  const std::string& ColumnName(size_t index) const { return names_[index]; }

  bool IsNull(std::string_view name) const;
  std::string AsString(std::string_view name) const;
  int64_t AsInteger(std::string_view name) const;
  double AsDouble(std::string_view name) const;
  DateTime AsDateTime(std::string_view name) const;
  bool AsBoolean(std::string_view name) const;

  const FieldValue& Value(size_t index) const { return values_[index]; }
  const FieldValue& Value(std::string_view name) const;

  static std::string ToString(const FieldValue& value);
  static int64_t ToInteger(const FieldValue& value);
  static double ToDouble(const FieldValue& value);
  static DateTime ToDateTime(const FieldValue& value);

 private:
  friend class Statement;
  void SetColumns(std::vector<std::string> names);

  std::vector<std::string> names_;
  std::unordered_map<std::string, int> index_;  // upper-cased name -> first index
  std::vector<FieldValue> values_;
};

}  // namespace varnek::db
