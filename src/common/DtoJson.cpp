/*
 * Moves field values between JSON and the DTO member types. Readers leave a member untouched on
 * JSON null, except date-times, which null resets to zero. Any other mismatch throws
 * InvalidBodyError naming the property, what was expected and what was found. Writers build
 * ordered JSON through WritePlace, which names either an object key or, with a null key, the end
 * of an array. The Place helpers return the new node, so nested objects and arrays can be filled
 * in place.
 */
#include "common/DtoJson.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "common/HttpErrors.h"
#include "common/TextUtils.h"

namespace varnek::dto {

namespace {

// Numbers and strings are shown with their value. Strings are dumped in replace mode, so invalid
// UTF-8 cannot make the dump throw while the error is being reported.
std::string Found(const Json& j) {
  if (j.is_number()) return "number " + j.dump();
  if (j.is_string()) return "string " + j.dump(-1, ' ', false, Json::error_handler_t::replace);
  return j.type_name();
}

[[noreturn]] void WrongKind(const Json& j, const char* expected, const std::string& name) {
  throw InvalidBodyError(fmt::format("Property \"{}\": expected {}, found {}", name, expected, Found(j)));
}

template <class I>
void ReadInteger(const Json& j, I& value, const std::string& name) {
  if (j.is_null()) return;
  constexpr auto lo = std::numeric_limits<I>::min();
  constexpr auto hi = std::numeric_limits<I>::max();
  // Unsigned and signed JSON integers are range-checked separately, so large unsigned values are
  // compared without conversion to int64_t.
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
  // Out-of-range integers, fractional or infinite numbers and non-numbers all end here.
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
  // A date-only field drops the time of day after parsing, so a full date-time is accepted too.
  value = date_only ? parsed.DateOnly() : parsed;
}

}  // namespace

void ReadValue(const Json& j, std::string& value, const std::string& name) {
  if (j.is_null()) return;
  if (!j.is_string()) WrongKind(j, "string", name);
  value = j.get_ref<const std::string&>();
}

void ReadValue(const Json& j, int& value, const std::string& name) { ReadInteger(j, value, name); }
void ReadValue(const Json& j, int16_t& value, const std::string& name) { ReadInteger(j, value, name); }
void ReadValue(const Json& j, int64_t& value, const std::string& name) { ReadInteger(j, value, name); }

// Any JSON number, integral or not, is read as a double.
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

namespace {

// Puts a value at its place and returns it where it now lives.
OrderedJson& Place(const WritePlace& place, OrderedJson value) {
  // A null key means the parent is an array, and the value is appended.
  if (place.key == nullptr) {
    place.parent.push_back(std::move(value));
    return place.parent.back();
  }
  // operator[] creates the key if it is absent, and assigning replaces any value already under it.
  OrderedJson& slot = place.parent[place.key];
  slot = std::move(value);
  return slot;
}

}  // namespace

bool IsNull(const Json& j) { return j.is_null(); }

void RequireObject(const Json& j, const std::string& name) {
  if (!j.is_object()) WrongKind(j, "object", name);
}

size_t RequireArraySize(const Json& j, const std::string& name) {
  if (!j.is_array()) WrongKind(j, "array", name);
  return j.size();
}

const Json& ElementAt(const Json& array, size_t index) { return array[index]; }

const Json* FindKey(const Json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Strings are made valid UTF-8 before they are stored, since dumping invalid UTF-8 throws in the
// library's default mode.
void WriteValue(const WritePlace& place, const std::string& value) { Place(place, ToValidUtf8(value)); }
void WriteValue(const WritePlace& place, int value) { Place(place, value); }
void WriteValue(const WritePlace& place, int16_t value) { Place(place, value); }
void WriteValue(const WritePlace& place, int64_t value) { Place(place, value); }
void WriteValue(const WritePlace& place, double value) { Place(place, value); }
void WriteValue(const WritePlace& place, bool value) { Place(place, value); }

void WriteValue(const WritePlace& place, DateTime value) {
  // A zero DateTime is written as null, matching the reader, which turns null back into zero.
  Place(place, value.IsZero() ? OrderedJson(nullptr) : OrderedJson(FormatIsoDateTime(value)));
}

void WriteDate(const WritePlace& place, DateTime value) {
  Place(place, value.IsZero() ? OrderedJson(nullptr) : OrderedJson(FormatIsoDate(value)));
}

OrderedJson& PlaceObject(const WritePlace& place) { return Place(place, OrderedJson::object()); }
OrderedJson& PlaceArray(const WritePlace& place) { return Place(place, OrderedJson::array()); }
void PlaceNull(const WritePlace& place) { Place(place, nullptr); }
void MakeObject(OrderedJson& out) { out = OrderedJson::object(); }

}  // namespace varnek::dto
