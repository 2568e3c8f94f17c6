/*
 * Builds the JSON Schema pieces that the templates of DtoSchema.h call while walking a field list:
 * scalar types, objects opened and closed around their properties, nullable wrappers and arrays.
 * The builders that nest return a reference into the value they just wrote, and the caller writes
 * the inner schema there. Objects must be built in the order Begin, AddProperty for each key, End.
 */
#include "common/DtoSchema.h"

#include <nlohmann/json.hpp>

namespace varnek::dto {

void WriteScalarSchema(Schema& out, ScalarKind kind) {
  switch (kind) {
    case ScalarKind::kString:
      out = {{"type", "string"}};
      return;
    case ScalarKind::kInt32:
      out = {{"type", "integer"}, {"format", "int32"}};
      return;
    case ScalarKind::kInt16:
      // The 16-bit range is stated as bounds rather than as a format.
      out = {{"type", "integer"}, {"minimum", INT16_MIN}, {"maximum", INT16_MAX}};
      return;
    case ScalarKind::kInt64:
      out = {{"type", "integer"}, {"format", "int64"}};
      return;
    case ScalarKind::kNumber:
      out = {{"type", "number"}};
      return;
    case ScalarKind::kBoolean:
      out = {{"type", "boolean"}};
      return;
    case ScalarKind::kDateTime:
      out = {{"type", {"string", "null"}}, {"format", "date-time"}};
      return;
    case ScalarKind::kDate:
      out = {{"type", {"string", "null"}}, {"format", "date"}};
      return;
  }
}

void BeginObjectSchema(Schema& out, SchemaUse use) {
  out = {{"type", "object"}, {"properties", Schema::object()}};
  if (use == SchemaUse::kAnswer) out["required"] = Schema::array();
}

Schema& AddPropertySchema(Schema& object, const char* key, SchemaUse use) {
  // This relies on BeginObjectSchema having made "required" an array for an answer, so keys are
  // collected in declaration order.
  if (use == SchemaUse::kAnswer) object["required"].push_back(key);
  return object["properties"][key];
}

void EndObjectSchema(Schema& object, SchemaUse use) {
  if (use == SchemaUse::kAnswer) object["additionalProperties"] = false;
}

Schema& NullableSchema(Schema& out) {
  // The returned reference is the first alternative, a null placeholder that the caller's write
  // replaces.
  out = {{"anyOf", {Schema(), {{"type", "null"}}}}};
  return out["anyOf"][0];
}

Schema& ArraySchema(Schema& out) {
  out = {{"type", "array"}, {"items", Schema()}};
  return out["items"];
}

}  // namespace varnek::dto
