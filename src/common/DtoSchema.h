#pragma once
// The JSON Schema of a field list (common/Dto.h), as common/DtoJson.h reads and writes it. The API description is
// derived from the same lists that bind the bodies, so the description cannot drift from what the server does.
//
// An answer's schema requires every key and allows no other: the writer always writes the whole list. A request's
// schema requires none and allows others: the reader leaves a missing key at its initial value and ignores the
// keys it does not know. Date-times are null when empty, an optional object is null when absent.
//
// As with the binding, only the walk over the fields is a template; the schema itself is written by the functions
// of DtoSchema.cpp, so registering a route compiles no JSON code.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "common/DateTime.h"
#include "common/Dto.h"

namespace varnek::dto {

using Schema = nlohmann::ordered_json;
// Writes a schema into a JSON value: what a route keeps to describe its bodies.
using SchemaSource = void (*)(Schema& out);

enum class SchemaUse { kRequest, kAnswer };
enum class ScalarKind { kString, kInt32, kInt16, kInt64, kNumber, kBoolean, kDateTime, kDate };

// The steps of a schema (DtoSchema.cpp). Each returns the place where the inner schema goes.
void WriteScalarSchema(Schema& out, ScalarKind kind);
void BeginObjectSchema(Schema& out, SchemaUse use);
Schema& AddPropertySchema(Schema& object, const char* key, SchemaUse use);
void EndObjectSchema(Schema& object, SchemaUse use);
Schema& NullableSchema(Schema& out);  // anyOf: the inner schema, or null
Schema& ArraySchema(Schema& out);     // the schema of the items

// Selects the schema of a property type by overloading.
template <class T>
struct Kind {};

inline void WriteSchema(Schema& out, Kind<std::string>, SchemaUse) { WriteScalarSchema(out, ScalarKind::kString); }
inline void WriteSchema(Schema& out, Kind<int>, SchemaUse) { WriteScalarSchema(out, ScalarKind::kInt32); }
inline void WriteSchema(Schema& out, Kind<int16_t>, SchemaUse) { WriteScalarSchema(out, ScalarKind::kInt16); }
inline void WriteSchema(Schema& out, Kind<int64_t>, SchemaUse) { WriteScalarSchema(out, ScalarKind::kInt64); }
inline void WriteSchema(Schema& out, Kind<double>, SchemaUse) { WriteScalarSchema(out, ScalarKind::kNumber); }
inline void WriteSchema(Schema& out, Kind<bool>, SchemaUse) { WriteScalarSchema(out, ScalarKind::kBoolean); }
inline void WriteSchema(Schema& out, Kind<DateTime>, SchemaUse) { WriteScalarSchema(out, ScalarKind::kDateTime); }

template <HasFields T>
void WriteSchema(Schema& out, Kind<T>, SchemaUse use);

template <class T>
void WriteSchema(Schema& out, Kind<std::optional<T>>, SchemaUse use) {
  WriteSchema(NullableSchema(out), Kind<T>{}, use);
}

template <class T>
void WriteSchema(Schema& out, Kind<std::vector<T>>, SchemaUse use) {
  WriteSchema(ArraySchema(out), Kind<T>{}, use);
}

class SchemaWriter {
 public:
  SchemaWriter(Schema& object, SchemaUse use) : object_(object), use_(use) {}

  template <class T>
  void operator()(const char* key, T&) {
    WriteSchema(AddPropertySchema(object_, key, use_), Kind<T>{}, use_);
  }
  void operator()(const char* key, DateTime&, DateOnlyTag) {
    WriteScalarSchema(AddPropertySchema(object_, key, use_), ScalarKind::kDate);
  }

 private:
  Schema& object_;
  SchemaUse use_;
};

template <HasFields T>
void WriteSchema(Schema& out, Kind<T>, SchemaUse use) {
  BeginObjectSchema(out, use);
  T instance{};
  SchemaWriter writer(out, use);
  instance.Fields(writer);
  EndObjectSchema(out, use);
}

template <HasFields T>
void WriteRequestSchema(Schema& out) {
  WriteSchema(out, Kind<T>{}, SchemaUse::kRequest);
}

template <HasFields T>
void WriteAnswerSchema(Schema& out) {
  WriteSchema(out, Kind<T>{}, SchemaUse::kAnswer);
}

// The schemas as JSON values: for units that handle JSON values themselves (they include <nlohmann/json.hpp>).
template <HasFields T, class Json = Schema>
Json RequestSchema() {
  Json out;
  WriteRequestSchema<T>(out);
  return out;
}

template <HasFields T, class Json = Schema>
Json AnswerSchema() {
  Json out;
  WriteAnswerSchema<T>(out);
  return out;
}

}  // namespace varnek::dto
