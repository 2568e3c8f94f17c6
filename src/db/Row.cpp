#include "db/Row.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "common/Exceptions.h"
#include "common/TextUtils.h"

namespace varnek {

void Row::SetColumns(std::vector<std::string> names) {
  FNames = std::move(names);
  FIndex.clear();
  for (size_t i = 0; i < FNames.size(); ++i) FIndex.emplace(UpperAscii(FNames[i]), static_cast<int>(i));
  FValues.assign(FNames.size(), FieldValue{});
}

int Row::IndexOf(std::string_view name) const {
  auto it = FIndex.find(UpperAscii(std::string(name)));
  return it == FIndex.end() ? -1 : it->second;
}

const FieldValue& Row::Value(std::string_view name) const {
  int index = IndexOf(name);
  if (index < 0) throw EDatabaseError(fmt::format("Field '{}' not found", name));
  return FValues[index];
}

bool Row::IsNull(std::string_view name) const { return Value(name).kind == FieldValue::Kind::Null; }
std::string Row::AsString(std::string_view name) const { return ToString(Value(name)); }
int64_t Row::AsInteger(std::string_view name) const { return ToInteger(Value(name)); }
double Row::AsDouble(std::string_view name) const { return ToDouble(Value(name)); }
TDateTime Row::AsDateTime(std::string_view name) const { return ToDateTime(Value(name)); }
bool Row::AsBoolean(std::string_view name) const { return ToInteger(Value(name)) != 0; }

namespace {
std::string ScaledToString(int64_t value, int scale) {
  if (scale >= 0) return std::to_string(value);
  bool negative = value < 0;
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  size_t places = static_cast<size_t>(-scale);
  if (digits.size() <= places) digits.insert(0, places - digits.size() + 1, '0');
  digits.insert(digits.size() - places, ".");
  // Trailing zeros of the fraction say nothing to a reader: 12.5000 reads as 12.5, 3.0000 as 3.
  while (digits.back() == '0') digits.pop_back();
  if (digits.back() == '.') digits.pop_back();
  return negative ? "-" + digits : digits;
}

double Pow10(int exponent) { return std::pow(10.0, exponent); }

// A number written as text (blank reads as 0); a text that is not wholly a number is an error.
template <class T, class Parse>
T ParseNumber(const std::string& original, std::string text, Parse parse, const char* kind) {
  if (text.empty()) return T{};
  size_t used = 0;
  try {
    T result = parse(text, &used);
    if (used == text.size()) return result;
  } catch (...) {
  }
  throw EDatabaseError(fmt::format("'{}' is not a valid {} value", original, kind));
}
}  // namespace

std::string Row::ToString(const FieldValue& value) {
  using K = FieldValue::Kind;
  switch (value.kind) {
    case K::Null:
      return {};
    case K::Text:
      return value.text;
    case K::Integer:
    case K::Boolean:
      return std::to_string(value.integer);
    case K::Scaled:
      return ScaledToString(value.integer, value.scale);
    case K::Float:
      return fmt::format("{}", value.real);
    case K::DateTime:
      return FormatIsoDateTime(value.dateTime);
    case K::Date:
      return FormatIsoDate(value.dateTime);
    case K::Time: {
      int64_t ms = value.dateTime.ms;
      return fmt::format("{:02}:{:02}:{:02}", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60);
    }
  }
  return {};
}

int64_t Row::ToInteger(const FieldValue& value) {
  using K = FieldValue::Kind;
  switch (value.kind) {
    case K::Null:
      return 0;
    case K::Integer:
    case K::Boolean:
      return value.integer;
    case K::Scaled:
      return static_cast<int64_t>(std::llround(static_cast<double>(value.integer) * Pow10(value.scale)));
    case K::Float:
      return static_cast<int64_t>(std::llround(value.real));
    case K::Text:
      return ParseNumber<int64_t>(value.text, Trim(value.text),
                                  [](const std::string& t, size_t* used) { return std::stoll(t, used); }, "integer");
    default:
      return value.dateTime.ms;
  }
}

double Row::ToDouble(const FieldValue& value) {
  using K = FieldValue::Kind;
  switch (value.kind) {
    case K::Null:
      return 0;
    case K::Integer:
    case K::Boolean:
      return static_cast<double>(value.integer);
    case K::Scaled:
      return static_cast<double>(value.integer) * Pow10(value.scale);
    case K::Float:
      return value.real;
    case K::Text: {
      // The management system may write a decimal comma.
      std::string text = Trim(value.text);
      std::replace(text.begin(), text.end(), ',', '.');
      return ParseNumber<double>(value.text, text,
                                 [](const std::string& t, size_t* used) { return std::stod(t, used); },
                                 "floating point");
    }
    default:
      return static_cast<double>(value.dateTime.ms);
  }
}

TDateTime Row::ToDateTime(const FieldValue& value) {
  using K = FieldValue::Kind;
  switch (value.kind) {
    case K::DateTime:
    case K::Date:
    case K::Time:
      return value.dateTime;
    case K::Text: {
      TDateTime result;
      if (value.text.empty() || ParseIsoDateTime(value.text, result)) return result;
      throw EDatabaseError(fmt::format("'{}' is not a valid date and time", value.text));
    }
    default:
      return {};
  }
}

}  // namespace varnek
