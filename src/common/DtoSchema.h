#pragma once
// The JSON Schema of a field list (common/Dto.h), as common/DtoJson.h reads and writes it. The API description is
// derived from the same lists that bind the bodies, so the description cannot drift from what the server does.
//
// An answer's schema requires every key and allows no other: the writer always writes the whole list. A request's
// schema requires none and allows others: the reader leaves a missing key at its initial value and ignores the
// keys it does not know. Date-times are null when empty, an optional object is null when absent.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/DateTime.h"
#include "common/Dto.h"

namespace varnek::dto {

using Schema = nlohmann::ordered_json;

enum class SchemaUse { kRequest, kAnswer };

// Selects the schema of a property type by overloading.
template <class T>
struct Kind {};

inline Schema SchemaFor(Kind<std::string>, SchemaUse) { return {{"type", "string"}}; }
inline Schema SchemaFor(Kind<int>, SchemaUse) { return {{"type", "integer"}, {"format", "int32"}}; }
inline Schema SchemaFor(Kind<int16_t>, SchemaUse) {
  return {{"type", "integer"}, {"minimum", INT16_MIN}, {"maximum", INT16_MAX}};
}
inline Schema SchemaFor(Kind<int64_t>, SchemaUse) { return {{"type", "integer"}, {"format", "int64"}}; }
inline Schema SchemaFor(Kind<double>, SchemaUse) { return {{"type", "number"}}; }
inline Schema SchemaFor(Kind<bool>, SchemaUse) { return {{"type", "boolean"}}; }
inline Schema SchemaFor(Kind<DateTime>, SchemaUse) { return {{"type", {"string", "null"}}, {"format", "date-time"}}; }
inline Schema DateSchema() { return {{"type", {"string", "null"}}, {"format", "date"}}; }

template <HasFields T>
Schema SchemaFor(Kind<T>, SchemaUse use);

template <class T>
Schema SchemaFor(Kind<std::optional<T>>, SchemaUse use) {
  return {{"anyOf", {SchemaFor(Kind<T>{}, use), {{"type", "null"}}}}};
}

template <class T>
Schema SchemaFor(Kind<std::vector<T>>, SchemaUse use) {
  return {{"type", "array"}, {"items", SchemaFor(Kind<T>{}, use)}};
}

class SchemaWriter {
 public:
  SchemaWriter(Schema& object, SchemaUse use) : object_(object), use_(use) {}

  template <class T>
  void operator()(const char* key, T&) {
    Add(key, SchemaFor(Kind<T>{}, use_));
  }
  void operator()(const char* key, DateTime&, DateOnlyTag) { Add(key, DateSchema()); }

 private:
  void Add(const char* key, Schema schema) {
    object_["properties"][key] = std::move(schema);
    if (use_ == SchemaUse::kAnswer) object_["required"].push_back(key);
  }

  Schema& object_;
  SchemaUse use_;
};

template <HasFields T>
Schema SchemaFor(Kind<T>, SchemaUse use) {
  Schema object = {{"type", "object"}, {"properties", Schema::object()}};
  if (use == SchemaUse::kAnswer) object["required"] = Schema::array();
  T instance{};
  SchemaWriter writer(object, use);
  instance.Fields(writer);
  if (use == SchemaUse::kAnswer) object["additionalProperties"] = false;
  return object;
}

template <HasFields T>
Schema RequestSchema() {
  return SchemaFor(Kind<T>{}, SchemaUse::kRequest);
}

template <HasFields T>
Schema AnswerSchema() {
  return SchemaFor(Kind<T>{}, SchemaUse::kAnswer);
}

}  // namespace varnek::dto
