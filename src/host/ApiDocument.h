#pragma once
// The API description (OpenAPI 3.1) of a route index, made from what each route recorded when it was registered
// (RouteApi: the field lists of its request and answer, its failure channel). It is the one description: the
// document served at /openapi.json, the page at /docs and docs/openapi.json all come from it.
#include <string>

#include <nlohmann/json.hpp>

#include "host/Routes.h"

namespace varnek::host {

inline constexpr const char* kMediaForm = "multipart/form-data";
inline constexpr const char* kMediaHtml = "text/html";
inline constexpr const char* kMediaOctetStream = "application/octet-stream";

// The schema of a form whose first file part holds a request object as JSON (`request_schema`) and, when
// `with_file`, whose second file part holds a file. The parts are told apart by their order, not by their names.
nlohmann::ordered_json FormSchema(nlohmann::ordered_json request_schema, bool with_file);

// An example value of a schema: the initial value of each kind, one item of each list, every key of an object.
nlohmann::ordered_json ExampleOf(const nlohmann::ordered_json& schema);

// The schema of the JSON a client writes to a route: the body, or the request part of a form. Null when the route
// reads no JSON.
const nlohmann::ordered_json& JsonRequestSchema(const nlohmann::ordered_json& operation);

nlohmann::ordered_json ApiDocument(const RouteTable& routes);

// Adds GET /openapi.json (the document) and GET /docs (the page) to the table, and describes the table with
// them: call it once every other route is registered. Both are answered without a run place.
void AddApiDescriptionRoutes(RouteTable& routes);

}  // namespace varnek::host
