#pragma once
// One field list per request and response class drives JSON in both directions:
//
//   struct TBaseScan1Request : TRequest {
//     std::string Barcode, Pulsante;
//     template <class V> void fields(V& v) { TRequest::fields(v); v("Barcode", Barcode); v("Pulsante", Pulsante); }
//   };
//
// Reading (FromJson): a missing key (or null) leaves the property at its initial value, keys the class lacks are
// ignored, a value of the wrong JSON kind raises EInvalidBody naming the property ("Righe[2].Quantita").
// Writing (ToJson): an ordered object in declaration order; texts are made valid UTF-8 first (cp1252 bytes from
// the database are transcoded), so rendering never fails.
//
// Property types: int, int16_t, int64_t, double, bool, std::string, TDateTime (ISO 8601 with milliseconds and the
// server's UTC offset; zero is null), a date-only TDateTime declared with v("Data", Data, kDateOnly) (written
// "yyyy-mm-dd", read from "yyyy-mm-dd" or a full date-time), a nested class with a field list, std::optional of
// such a class (null when absent), and std::vector of any of these.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "common/DateTime.h"

namespace varnek {

struct DateOnlyTag {};
inline constexpr DateOnlyTag kDateOnly{};

namespace dto {

// Accepts any field; recognises the classes that have a field list.
struct FieldProbe {
  template <class... A>
  void operator()(const char*, A&...) {}
};

template <class T>
concept HasFields = requires(T& object, FieldProbe& probe) { object.fields(probe); };

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Reading one value; `name` is the property path used in messages. A JSON null leaves the value alone, except
// that it clears a date-time and an optional object.
void ReadValue(const Json& j, std::string& value, const std::string& name);
void ReadValue(const Json& j, int& value, const std::string& name);
void ReadValue(const Json& j, int16_t& value, const std::string& name);
void ReadValue(const Json& j, int64_t& value, const std::string& name);
void ReadValue(const Json& j, double& value, const std::string& name);
void ReadValue(const Json& j, bool& value, const std::string& name);
void ReadValue(const Json& j, TDateTime& value, const std::string& name);
void ReadDate(const Json& j, TDateTime& value, const std::string& name);
template <HasFields T>
void ReadValue(const Json& j, T& object, const std::string& name);
template <class T>
void ReadValue(const Json& j, std::optional<T>& value, const std::string& name);
template <class T>
void ReadValue(const Json& j, std::vector<T>& list, const std::string& name);

OrderedJson WriteValue(const std::string& value);
OrderedJson WriteValue(int value);
OrderedJson WriteValue(int16_t value);
OrderedJson WriteValue(int64_t value);
OrderedJson WriteValue(double value);
OrderedJson WriteValue(bool value);
OrderedJson WriteValue(TDateTime value);
OrderedJson WriteDate(TDateTime value);
template <HasFields T>
OrderedJson WriteValue(const T& object);
template <class T>
OrderedJson WriteValue(const std::optional<T>& value);
template <class T>
OrderedJson WriteValue(const std::vector<T>& list);

[[noreturn]] void WrongKind(const Json& j, const char* expected, const std::string& name);

class JsonReader {
 public:
  JsonReader(const Json& object, const std::string& prefix) : FObject(object), FPrefix(prefix) {}

  template <class T>
  void operator()(const char* key, T& value) {
    if (const Json* j = Find(key)) ReadValue(*j, value, FPrefix + key);
  }
  void operator()(const char* key, TDateTime& value, DateOnlyTag) {
    if (const Json* j = Find(key)) ReadDate(*j, value, FPrefix + key);
  }

 private:
  const Json* Find(const char* key) const {
    auto it = FObject.find(key);
    return it == FObject.end() ? nullptr : &*it;
  }
  const Json& FObject;
  const std::string& FPrefix;
};

class JsonWriter {
 public:
  explicit JsonWriter(OrderedJson& out) : FOut(out) {}

  template <class T>
  void operator()(const char* key, const T& value) {
    FOut[key] = WriteValue(value);
  }
  void operator()(const char* key, const TDateTime& value, DateOnlyTag) { FOut[key] = WriteDate(value); }

 private:
  OrderedJson& FOut;
};

template <HasFields T>
void ReadValue(const Json& j, T& object, const std::string& name) {
  if (j.is_null()) return;
  if (!j.is_object()) WrongKind(j, "object", name);
  const std::string prefix = name.empty() ? name : name + ".";
  JsonReader reader(j, prefix);
  object.fields(reader);
}

template <class T>
void ReadValue(const Json& j, std::optional<T>& value, const std::string& name) {
  if (j.is_null()) {
    value.reset();
    return;
  }
  if (!value) value.emplace();
  ReadValue(j, *value, name);
}

template <class T>
void ReadValue(const Json& j, std::vector<T>& list, const std::string& name) {
  if (j.is_null()) return;
  if (!j.is_array()) WrongKind(j, "array", name);
  list.clear();
  list.reserve(j.size());
  for (size_t i = 0; i < j.size(); ++i) {
    T item{};
    ReadValue(j[i], item, name + "[" + std::to_string(i) + "]");
    list.push_back(std::move(item));
  }
}

template <HasFields T>
OrderedJson WriteValue(const T& object) {
  OrderedJson out = OrderedJson::object();
  JsonWriter writer(out);
  // Field lists are written once for both directions; the writer only reads the members.
  const_cast<T&>(object).fields(writer);
  return out;
}

template <class T>
OrderedJson WriteValue(const std::optional<T>& value) {
  return value ? WriteValue(*value) : OrderedJson(nullptr);
}

template <class T>
OrderedJson WriteValue(const std::vector<T>& list) {
  OrderedJson out = OrderedJson::array();
  for (const T& item : list) out.push_back(WriteValue(item));
  return out;
}

}  // namespace dto

// Fills `target` from a JSON object (see the rules above). Throws EInvalidBody.
template <dto::HasFields T>
void FromJson(const nlohmann::json& object, T& target) {
  dto::ReadValue(object, target, std::string());
}

template <dto::HasFields T>
nlohmann::ordered_json ToJson(const T& source) {
  return dto::WriteValue(source);
}

}  // namespace varnek
