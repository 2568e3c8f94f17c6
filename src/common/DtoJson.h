#pragma once
// The binding of field lists (common/Dto.h) to JSON, both directions:
//
// Reading (FromJson): a missing key (or null) leaves the property at its initial value, keys the class lacks are
// ignored, a value of the wrong JSON kind raises InvalidBodyError naming the property ("Righe[2].Quantita").
// Writing (ToJson, WriteObject): an ordered object in declaration order; texts are made valid UTF-8 first (cp1252
// bytes from the database are transcoded), so rendering never fails. The one field list serves both directions,
// so the writer visits a mutable object: it takes a non-const object or a temporary, never a const one.
//
// Only the walk over a class's fields is a template here; every step on a JSON value is a function of
// DtoJson.cpp, and the JSON types are only declared. A unit that binds a class therefore compiles no JSON code,
// and one that handles JSON values itself includes <nlohmann/json.hpp>.
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json_fwd.hpp>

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

// The steps of reading an object or a list. Checks raise InvalidBodyError naming the property.
bool IsNull(const Json& j);
void RequireObject(const Json& j, const std::string& name);
size_t RequireArraySize(const Json& j, const std::string& name);  // the element count
const Json& ElementAt(const Json& array, size_t index);
const Json* FindKey(const Json& object, const char* key);  // null when the object lacks the key

// Where a written value goes: a key of an object, or the end of an array when the key is null.
struct WritePlace {
  OrderedJson& parent;
  const char* key;
};

void WriteValue(const WritePlace& place, const std::string& value);
void WriteValue(const WritePlace& place, int value);
void WriteValue(const WritePlace& place, int16_t value);
void WriteValue(const WritePlace& place, int64_t value);
void WriteValue(const WritePlace& place, double value);
void WriteValue(const WritePlace& place, bool value);
void WriteValue(const WritePlace& place, DateTime value);
void WriteDate(const WritePlace& place, DateTime value);
template <HasFields T>
void WriteValue(const WritePlace& place, T& object);
template <class T>
void WriteValue(const WritePlace& place, std::optional<T>& value);
template <class T>
void WriteValue(const WritePlace& place, std::vector<T>& list);

// The steps of writing: each places a new value and returns it.
OrderedJson& PlaceObject(const WritePlace& place);
OrderedJson& PlaceArray(const WritePlace& place);
void PlaceNull(const WritePlace& place);
// Makes `out` an empty object (the top of a written document).
void MakeObject(OrderedJson& out);

class JsonReader {
 public:
  JsonReader(const Json& object, const std::string& prefix) : object_(object), prefix_(prefix) {}

  template <class T>
  void operator()(const char* key, T& value) {
    if (const Json* j = FindKey(object_, key)) ReadValue(*j, value, prefix_ + key);
  }
  void operator()(const char* key, DateTime& value, DateOnlyTag) {
    if (const Json* j = FindKey(object_, key)) ReadDate(*j, value, prefix_ + key);
  }

 private:
  const Json& object_;
  const std::string& prefix_;
};

class JsonWriter {
 public:
  explicit JsonWriter(OrderedJson& out) : out_(out) {}

  template <class T>
  void operator()(const char* key, T& value) {
    WriteValue(WritePlace{out_, key}, value);
  }
  void operator()(const char* key, const DateTime& value, DateOnlyTag) { WriteDate(WritePlace{out_, key}, value); }

 private:
  OrderedJson& out_;
};

template <HasFields T>
void ReadValue(const Json& j, T& object, const std::string& name) {
  if (IsNull(j)) return;
  RequireObject(j, name);
  const std::string prefix = name.empty() ? name : name + ".";
  JsonReader reader(j, prefix);
  object.Fields(reader);
}

template <class T>
void ReadValue(const Json& j, std::optional<T>& value, const std::string& name) {
  if (IsNull(j)) {
    value.reset();
    return;
  }
  if (!value) value.emplace();
  ReadValue(j, *value, name);
}

template <class T>
void ReadValue(const Json& j, std::vector<T>& list, const std::string& name) {
  if (IsNull(j)) return;
  const size_t size = RequireArraySize(j, name);
  list.clear();
  list.reserve(size);
  for (size_t i = 0; i < size; ++i) {
    T item{};
    ReadValue(ElementAt(j, i), item, name + "[" + std::to_string(i) + "]");
    list.push_back(std::move(item));
  }
}

template <HasFields T>
void WriteValue(const WritePlace& place, T& object) {
  JsonWriter writer(PlaceObject(place));
  object.Fields(writer);
}

template <class T>
void WriteValue(const WritePlace& place, std::optional<T>& value) {
  if (value)
    WriteValue(place, *value);
  else
    PlaceNull(place);
}

template <class T>
void WriteValue(const WritePlace& place, std::vector<T>& list) {
  OrderedJson& array = PlaceArray(place);
  for (T& item : list) WriteValue(WritePlace{array, nullptr}, item);
}

}  // namespace dto

// Fills `target` from a JSON object (see the rules above). Throws InvalidBodyError.
template <dto::HasFields T>
void FromJson(const nlohmann::json& object, T& target) {
  dto::ReadValue(object, target, std::string());
}

// Makes `out` the object the source's fields describe.
template <class T>
requires dto::HasFields<std::remove_reference_t<T>>
void WriteObject(nlohmann::ordered_json& out, T&& source) {
  dto::MakeObject(out);
  dto::JsonWriter writer(out);
  source.Fields(writer);
}

// The object as a JSON value: for units that handle JSON values themselves (they include <nlohmann/json.hpp>).
template <class T, class Json = nlohmann::ordered_json>
requires dto::HasFields<std::remove_reference_t<T>> Json ToJson(T&& source) {
  Json out;
  WriteObject(out, source);
  return out;
}

}  // namespace varnek
