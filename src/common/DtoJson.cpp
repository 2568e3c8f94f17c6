#include "common/DtoJson.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "common/HttpErrors.h"
#include "common/TextUtils.h"

namespace varnek::dto {

namespace {

std::string Found(const Json& j) {
  if (j.is_number()) return "number " + j.dump();
  if (j.is_string()) return "string " + j.dump(-1, ' ', false, Json::error_handler_t::replace);
  return j.type_name();
}

template <class I>
void ReadInteger(const Json& j, I& value, const std::string& name) {
  if (j.is_null()) return;
  constexpr auto lo = std::numeric_limits<I>::min();
  constexpr auto hi = std::numeric_limits<I>::max();
  if (j.is_number_unsigned()) {
    uint64_t v = j.get<uint64_t>();
    if (v <= static_cast<uint64_t>(hi)) {
      value = static_cast<I>(v);
      return;
    }
  } else if (j.is_number_integer()) {
    int64_t v = j.get<int64_t>();
    if (v >= static_cast<int64_t>(lo) && v <= static_cast<int64_t>(hi)) {
      value = static_cast<I>(v);
      return;
    }
  } else if (j.is_number_float()) {
    // 3.0 is an integer for a client that does not tell them apart.
    double v = j.get<double>();
    // hi + 1 is a power of two, exact as a double (hi itself may round up to it and then overflow the cast).
    if (std::isfinite(v) && v == std::trunc(v) && v >= static_cast<double>(lo) && v < static_cast<double>(hi) + 1.0) {
      value = static_cast<I>(v);
      return;
    }
  }
  WrongKind(j, "integer", name);
}

void ReadDateTime(const Json& j, DateTime& value, const std::string& name, bool date_only) {
  if (j.is_null()) {
    value = DateTime{};
    return;
  }
  if (!j.is_string()) WrongKind(j, date_only ? "ISO 8601 date" : "ISO 8601 date-time", name);
  DateTime parsed;
  if (!ParseIsoDateTime(j.get_ref<const std::string&>(), parsed))
    WrongKind(j, date_only ? "ISO 8601 date" : "ISO 8601 date-time", name);
  value = date_only ? parsed.DateOnly() : parsed;
}

}  // namespace

void WrongKind(const Json& j, const char* expected, const std::string& name) {
  throw InvalidBodyError(fmt::format("Property \"{}\": expected {}, found {}", name, expected, Found(j)));
}

void ReadValue(const Json& j, std::string& value, const std::string& name) {
  if (j.is_null()) return;
  if (!j.is_string()) WrongKind(j, "string", name);
  value = j.get_ref<const std::string&>();
}

void ReadValue(const Json& j, int& value, const std::string& name) { ReadInteger(j, value, name); }
void ReadValue(const Json& j, int16_t& value, const std::string& name) { ReadInteger(j, value, name); }
void ReadValue(const Json& j, int64_t& value, const std::string& name) { ReadInteger(j, value, name); }

void ReadValue(const Json& j, double& value, const std::string& name) {
  if (j.is_null()) return;
  if (!j.is_number()) WrongKind(j, "number", name);
  value = j.get<double>();
}

void ReadValue(const Json& j, bool& value, const std::string& name) {
  if (j.is_null()) return;
  if (!j.is_boolean()) WrongKind(j, "boolean", name);
  value = j.get<bool>();
}

void ReadValue(const Json& j, DateTime& value, const std::string& name) { ReadDateTime(j, value, name, false); }
void ReadDate(const Json& j, DateTime& value, const std::string& name) { ReadDateTime(j, value, name, true); }

OrderedJson WriteValue(const std::string& value) { return ToValidUtf8(value); }
OrderedJson WriteValue(int value) { return value; }
OrderedJson WriteValue(int16_t value) { return value; }
OrderedJson WriteValue(int64_t value) { return value; }
OrderedJson WriteValue(double value) { return value; }
OrderedJson WriteValue(bool value) { return value; }

OrderedJson WriteValue(DateTime value) {
  return value.IsZero() ? OrderedJson(nullptr) : OrderedJson(FormatIsoDateTime(value));
}

OrderedJson WriteDate(DateTime value) {
  return value.IsZero() ? OrderedJson(nullptr) : OrderedJson(FormatIsoDate(value));
}

}  // namespace varnek::dto
