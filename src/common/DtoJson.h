#pragma once
// The binding of field lists (common/Dto.h) to JSON, both directions:
//
// Reading (FromJson): a missing key (or null) leaves the property at its initial value, keys the class lacks are
// ignored, a value of the wrong JSON kind raises InvalidBodyError naming the property ("Righe[2].Quantita").
// Writing (ToJson): an ordered object in declaration order; texts are made valid UTF-8 first (cp1252 bytes from
// the database are transcoded), so rendering never fails. The one field list serves both directions, so the
// writer visits a mutable object: ToJson takes a non-const object or a temporary, never a const one.
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/DateTime.h"
#include "common/Dto.h"

namespace varnek {

namespace dto {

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
void ReadValue(const Json& j, DateTime& value, const std::string& name);
void ReadDate(const Json& j, DateTime& value, const std::string& name);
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
OrderedJson WriteValue(DateTime value);
OrderedJson WriteDate(DateTime value);
template <HasFields T>
OrderedJson WriteValue(T& object);
template <class T>
OrderedJson WriteValue(std::optional<T>& value);
template <class T>
OrderedJson WriteValue(std::vector<T>& list);

[[noreturn]] void WrongKind(const Json& j, const char* expected, const std::string& name);

class JsonReader {
 public:
  JsonReader(const Json& object, const std::string& prefix) : object_(object), prefix_(prefix) {}

  template <class T>
  void operator()(const char* key, T& value) {
    if (const Json* j = Find(key)) ReadValue(*j, value, prefix_ + key);
  }
  void operator()(const char* key, DateTime& value, DateOnlyTag) {
    if (const Json* j = Find(key)) ReadDate(*j, value, prefix_ + key);
  }

 private:
  const Json* Find(const char* key) const {
    auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
  }
  const Json& object_;
  const std::string& prefix_;
};

class JsonWriter {
 public:
  explicit JsonWriter(OrderedJson& out) : out_(out) {}

  template <class T>
  void operator()(const char* key, T& value) {
    out_[key] = WriteValue(value);
  }
  void operator()(const char* key, const DateTime& value, DateOnlyTag) { out_[key] = WriteDate(value); }

 private:
  OrderedJson& out_;
};

template <HasFields T>
void ReadValue(const Json& j, T& object, const std::string& name) {
  if (j.is_null()) return;
  if (!j.is_object()) WrongKind(j, "object", name);
  const std::string prefix = name.empty() ? name : name + ".";
  JsonReader reader(j, prefix);
  object.Fields(reader);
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
OrderedJson WriteValue(T& object) {
  OrderedJson out = OrderedJson::object();
  JsonWriter writer(out);
  object.Fields(writer);
  return out;
}

template <class T>
OrderedJson WriteValue(std::optional<T>& value) {
  return value ? WriteValue(*value) : OrderedJson(nullptr);
}

template <class T>
OrderedJson WriteValue(std::vector<T>& list) {
  OrderedJson out = OrderedJson::array();
  for (T& item : list) out.push_back(WriteValue(item));
  return out;
}

}  // namespace dto

// Fills `target` from a JSON object (see the rules above). Throws InvalidBodyError.
template <dto::HasFields T>
void FromJson(const nlohmann::json& object, T& target) {
  dto::ReadValue(object, target, std::string());
}

template <class T>
requires dto::HasFields<std::remove_reference_t<T>> nlohmann::ordered_json ToJson(T&& source) {
  return dto::WriteValue(source);
}

}  // namespace varnek
