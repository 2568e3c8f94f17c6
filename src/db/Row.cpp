/*
 * Implements Row's lookup by column name and the conversions of a fetched FieldValue to string,
 * integer, double and DateTime. SetColumns, callable only by Statement, rebuilds an upper-cased
 * name map and resets every value to NULL. Each lookup upper-cases the asked name the same way, so
 * names match regardless of ASCII case. The named accessors throw DatabaseError for an unknown
 * column, whereas the static conversions accept every kind: NULL gives the empty value, scaled
 * numbers apply their decimal scale, and text is parsed, with blank text reading as zero.
 */
#include "db/Row.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "common/Exceptions.h"
#include "common/TextUtils.h"

namespace varnek::db {

void Row::SetColumns(std::vector<std::string> names) {
  names_ = std::move(names);
  index_.clear();
  // emplace leaves an existing key untouched, so of two columns named ID and id, both lookups give
  // index 0.
  for (size_t i = 0; i < names_.size(); ++i) index_.emplace(UpperAscii(names_[i]), static_cast<int>(i));
  values_.assign(names_.size(), FieldValue{});
}

int Row::IndexOf(std::string_view name) const {
  auto it = index_.find(UpperAscii(std::string(name)));
  return it == index_.end() ? -1 : it->second;
}

const FieldValue& Row::Value(std::string_view name) const {
  int index = IndexOf(name);
  if (index < 0) throw DatabaseError(fmt::format("Field '{}' not found", name));
  return values_[index];
}

bool Row::IsNull(std::string_view name) const { return Value(name).kind == FieldValue::Kind::kNull; }
std::string Row::AsString(std::string_view name) const { return ToString(Value(name)); }
int64_t Row::AsInteger(std::string_view name) const { return ToInteger(Value(name)); }
double Row::AsDouble(std::string_view name) const { return ToDouble(Value(name)); }
DateTime Row::AsDateTime(std::string_view name) const { return ToDateTime(Value(name)); }
bool Row::AsBoolean(std::string_view name) const { return ToInteger(Value(name)) != 0; }

namespace {
// For example, value -12500 at scale -3 gives digits "12500", then "12.500", trimmed to "12.5",
// returned as "-12.5". A scale of 0 or more returns the stored integer's digits as they are.
std::string ScaledToString(int64_t value, int scale) {
  if (scale >= 0) return std::to_string(value);
  bool negative = value < 0;
  // Subtracting from unsigned 0 negates without signed overflow, so even the most negative int64_t
  // gets its magnitude.
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  const size_t places = static_cast<size_t>(-scale);
  // Pads so that one digit remains before the point: value 5 at scale -2 becomes "005", and the
  // result is "0.05".
  if (digits.size() <= places) digits = std::string(places - digits.size() + 1, '0') + digits;
  // Built by concatenation: an insert at a computed position draws a false -Wrestrict from g++ 12.
  digits = digits.substr(0, digits.size() - places) + '.' + digits.substr(digits.size() - places);
  // Trailing zeros of the fraction say nothing to a reader: 12.5000 reads as 12.5, 3.0000 as 3.
  while (digits.back() == '0') digits.pop_back();
  if (digits.back() == '.') digits.pop_back();
  return negative ? "-" + digits : digits;
}

double Pow10(int exponent) { return std::pow(10.0, exponent); }

// A number written as text (blank reads as 0); a text that is not wholly a number is an error.
template <class T, class Parse>
T ParseNumber(const std::string& original, std::string text, Parse parse, const char* kind) {
  // Blank is judged after the caller's trimming, so "  " reads as 0; `original` is kept only to
  // quote the untrimmed text in the error.
  if (text.empty()) return T{};
  size_t used = 0;
  try {
    T result = parse(text, &used);
    // Requiring every character to be used rejects "12abc", which stoll alone would read as 12.
    if (used == text.size()) return result;
  } catch (...) {
  }
  throw DatabaseError(fmt::format("'{}' is not a valid {} value", original, kind));
}
}  // namespace

std::string Row::ToString(const FieldValue& value) {
  using K = FieldValue::Kind;
  switch (value.kind) {
    case K::kNull:
      return {};
    case K::kText:
      return value.text;
    case K::kInteger:
    case K::kBoolean:
      return std::to_string(value.integer);
    case K::kScaled:
      return ScaledToString(value.integer, value.scale);
    case K::kFloat:
      return fmt::format("{}", value.real);
    case K::kDateTime:
      return FormatIsoDateTime(value.date_time);
    case K::kDate:
      return FormatIsoDate(value.date_time);
    case K::kTime: {
      int64_t ms = value.date_time.ms;
      // ms is the time of day in milliseconds and its remainder below a second is dropped:
      // 45296000 gives 12:34:56.
      return fmt::format("{:02}:{:02}:{:02}", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60);
    }
  }
  return {};
}

int64_t Row::ToInteger(const FieldValue& value) {
  using K = FieldValue::Kind;
  switch (value.kind) {
    case K::kNull:
      return 0;
    case K::kInteger:
    case K::kBoolean:
      return value.integer;
    case K::kScaled:
      // Rounded to the nearest whole number, with halves away from zero: 12345 at scale -2 is
      // 123.45 and reads as 123, while 12350 reads as 124.
      return static_cast<int64_t>(std::llround(static_cast<double>(value.integer) * Pow10(value.scale)));
    case K::kFloat:
      return static_cast<int64_t>(std::llround(value.real));
    case K::kText:
      return ParseNumber<int64_t>(
          value.text, Trim(value.text), [](const std::string& t, size_t* used) { return std::stoll(t, used); },
          "integer");
    default:
      // The date and time kinds give the millisecond count held in their DateTime.
      return value.date_time.ms;
  }
}

double Row::ToDouble(const FieldValue& value) {
  using K = FieldValue::Kind;
  switch (value.kind) {
    case K::kNull:
      return 0;
    case K::kInteger:
    case K::kBoolean:
      return static_cast<double>(value.integer);
    case K::kScaled:
      return static_cast<double>(value.integer) * Pow10(value.scale);
    case K::kFloat:
      return value.real;
    case K::kText: {
      // The management system may write a decimal comma.
      std::string text = Trim(value.text);
      // Every comma is replaced, so "1,234.5" becomes "1.234.5" and fails the check that the whole
      // text was used.
      std::replace(text.begin(), text.end(), ',', '.');
      // The error quotes the stored text as it was, before trimming and comma replacement.
      return ParseNumber<double>(
          value.text, text, [](const std::string& t, size_t* used) { return std::stod(t, used); }, "floating point");
    }
    default:
      return static_cast<double>(value.date_time.ms);
  }
}

DateTime Row::ToDateTime(const FieldValue& value) {
  using K = FieldValue::Kind;
  switch (value.kind) {
    case K::kDateTime:
    case K::kDate:
    case K::kTime:
      return value.date_time;
    case K::kText: {
      DateTime result;
      // Empty text gives a default DateTime; any other text must be accepted by ParseIsoDateTime,
      // or the read fails.
      if (value.text.empty() || ParseIsoDateTime(value.text, result)) return result;
      throw DatabaseError(fmt::format("'{}' is not a valid date and time", value.text));
    }
    default:
      // NULL and the numeric kinds give a default DateTime; numbers are not converted.
      return {};
  }
}

}  // namespace varnek::db
