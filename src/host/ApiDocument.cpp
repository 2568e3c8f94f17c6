/*
 * Builds the OpenAPI document from the route table and registers the two routes that serve it.
 * ApiDocument walks the routes in table order and makes one operation per path and method from
 * each route's recorded RouteApi. Operation adds a request body from the route's schema writer.
 * Responses pairs the 200 answer with one error response per status, whose causes ErrorCauses
 * gathers from the host, the body reader, the failure channel and the route. ExampleOf and
 * JsonRequestSchema are shared with the docs page, which is rendered from the same document.
 */
#include "host/ApiDocument.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "common/TextUtils.h"
#include "host/ApiDocsPage.h"
#include "host/ErrorAnswers.h"

namespace varnek::host {

namespace {

using Json = nlohmann::ordered_json;

// Every error status of every operation refers to this one schema, which ApiDocument defines under
// components.
constexpr const char* kErrorObjectRef = "#/components/schemas/ErrorObject";
constexpr const char* kDescription =
    "Every operation is a request to a fixed route; JSON answers carry \"Status\" and \"Messaggio\". "
    "x-failure-channel tells how a failure of the route is answered: \"status-zero\" is the route's own answer "
    "with \"Status\" \"0\" and the reason in \"Messaggio\" (HTTP 200), \"error-object\" is the error object with "
    "its HTTP status.";

// Every key is required and no other key is allowed. The required list is copied from the property
// keys, so a new property becomes required too. "items" is held empty by maxItems 0 and "data" can
// only be null, as ErrorObject in ErrorAnswers.cpp writes them.
Json ErrorObjectSchema() {
  auto kind = [](const char* type) { return Json{{"type", type}}; };
  Json properties = {{"statuscode", kind("integer")},
                     {"reasonstring", kind("string")},
                     {"message", kind("string")},
                     {"classname", kind("string")},
                     {"detailedmessage", kind("string")},
                     {"apperrorcode", kind("integer")},
                     {"items", {{"type", "array"}, {"maxItems", 0}}},
                     {"data", kind("null")}};
  Json required = Json::array();
  for (const auto& [key, value] : properties.items()) required.push_back(key);
  return {{"type", "object"}, {"properties", properties}, {"required", required}, {"additionalProperties", false}};
}

// The error statuses of a route with their causes: those of the host for every request, those of reading the
// body, of the failure channel and of the route itself.
std::map<int, std::vector<std::string>> ErrorCauses(const Route& route) {
  // The map keeps statuses in ascending order, so the responses come out sorted. One status can
  // collect several causes, as 400 does for a route with a JSON body.
  std::map<int, std::vector<std::string>> causes;
  causes[400].push_back("a malformed request (EBadRequest)");
  causes[408].push_back("the request not received in time (ERequestTimeout)");
  causes[414].push_back("a request target too long (EUrlTooLong)");
  causes[415].push_back("a Content-Encoding the server does not decode (EUnsupportedEncoding)");
  causes[431].push_back("a request header too large (EHeaderTooLarge)");
  causes[503].push_back("too many requests in progress (EServerBusy) or the answer not finished in time");
  if (route.api.request_media == kMediaJson) {
    causes[400].push_back(
        "a body that cannot be read: empty, malformed JSON or a value of the wrong kind (EInvalidBody)");
    causes[500].push_back("a body of another media type, or JSON that is not an object (EUnsupportedBody)");
  }
  if (route.api.on_failure == OnFailure::kErrorObject)
    causes[500].push_back("a failure of the route, its kind in \"classname\"");
  for (int status : route.api.own_error_statuses) causes[status].push_back("the route's own refusal (EHttpError)");
  // This is appended to the host's 503 cause, and Joined writes the two as one description.
  if (!route.failure_answer)
    causes[503].push_back(
        "the route given up: over its time limit (ERouteTimeout) or the server stopping "
        "(EServerStopping)");
  return causes;
}

// Joins causes with semicolons after a fixed lead: {"a", "b"} gives "The error object: a; b.". An
// empty list would give "The error object: ."; the one empty entry, 413, is written another way.
std::string Joined(const std::vector<std::string>& causes) {
  std::string text = "The error object: ";
  for (size_t i = 0; i < causes.size(); ++i) text += (i ? "; " : "") + causes[i];
  return text + ".";
}

// The schema a route keeps as its writer.
Json SchemaOf(dto::SchemaSource source) {
  Json schema;
  source(schema);
  return schema;
}

// Without an answer schema, the 200 is described only by the media type the route produces, as an
// empty content object; the docs page then shows no key table for it.
Json SuccessResponse(const Route& route) {
  if (route.api.answer_schema == nullptr)
    return {{"description", "The route's own answer: a text or a file."},
            {"content", {{route.produces, Json::object()}}}};
  const std::string description = route.api.on_failure == OnFailure::kStatusZero
                                      ? "The answer; a failure of the route is answered here too, with \"Status\" "
                                        "\"0\" and the reason in \"Messaggio\"."
                                      : "The answer.";
  return {{"description", description}, {"content", {{kMediaJson, {{"schema", SchemaOf(route.api.answer_schema)}}}}}};
}

Json Responses(const Route& route) {
  Json responses = Json::object();
  responses["200"] = SuccessResponse(route);
  std::map<int, std::vector<std::string>> causes = ErrorCauses(route);
  // 413 is added with no causes so the loop writes it in order with the rest. If ErrorCauses ever
  // listed 413, emplace keeps those causes, but the loop writes the text answer in their place.
  causes.emplace(413, std::vector<std::string>());
  for (const auto& [status, texts] : causes) {
    if (status == 413) {
      // Refused before any route is chosen, as a line of text.
      responses["413"] = {{"description",
                           "The body is larger than the server takes (\"Request size exceeded the max "
                           "allowed size [... KiB]\")."},
                          {"content", {{kMediaText, {{"schema", {{"type", "string"}}}}}}}};
      continue;
    }
    // Each other status gets its joined causes and a reference to the shared error object schema.
    responses[std::to_string(status)] = {{"description", Joined(texts)},
                                         {"content", {{kMediaJson, {{"schema", {{"$ref", kErrorObjectRef}}}}}}}};
  }
  return responses;
}

// The body is always marked required, under the route's own media type. Only a JSON body gets an
// example here; for a form, the docs page builds its example from the request part.
Json RequestBody(const Route& route) {
  const Json schema = SchemaOf(route.api.request_schema);
  Json media = {{"schema", schema}};
  if (route.api.request_media == kMediaJson) media["example"] = ExampleOf(schema);
  return {{"required", true}, {"content", {{route.api.request_media, media}}}};
}

Json Operation(const Route& route) {
  Json operation = Json::object();
  // Operations are grouped by the route's class path; the root controller's empty path shows as
  // "/".
  operation["tags"] = {route.class_path.empty() ? std::string("/") : route.class_path};
  operation["x-failure-channel"] = route.api.on_failure == OnFailure::kStatusZero ? "status-zero" : "error-object";
  // A route with no request media reads no body. Its operation has no requestBody, which
  // JsonRequestSchema and the page take as "no JSON".
  if (!route.api.request_media.empty()) operation["requestBody"] = RequestBody(route);
  operation["responses"] = Responses(route);
  return operation;
}

}  // namespace

// The JSON request becomes a string part whose contentSchema holds its schema; this is where
// JsonRequestSchema looks in a form. The file part is an octet stream, and every listed part is
// required.
Json FormSchema(Json request_schema, bool with_file) {
  Json properties = {{"request",
                      {{"type", "string"},
                       {"description", "The first part with a file name: the request as JSON."},
                       {"contentMediaType", kMediaJson},
                       {"contentSchema", std::move(request_schema)}}}};
  Json required = {"request"};
  if (with_file) {
    properties["file"] = {{"type", "string"},
                          {"description", "The second part with a file name: the file."},
                          {"contentMediaType", kMediaOctetStream}};
    required.push_back("file");
  }
  return {{"type", "object"}, {"properties", properties}, {"required", required}};
}

// Takes the first anyOf alternative and the first type of a type array, so a nullable string gives
// "". Objects get every listed property, arrays a single example item, numbers 0, booleans false.
// Strings get "" or a fixed sample for the date and date-time formats. A schema with no recognised
// type, such as a $ref, gives null.
Json ExampleOf(const Json& schema) {
  if (schema.contains("anyOf")) return ExampleOf(schema["anyOf"].front());
  const Json& type = schema.contains("type") ? schema["type"] : Json();
  const std::string kind = type.is_array()    ? type.front().get<std::string>()
                           : type.is_string() ? type.get<std::string>()
                                              : "";
  if (kind == "object") {
    Json example = Json::object();
    if (schema.contains("properties"))
      for (const auto& [key, property] : schema["properties"].items()) example[key] = ExampleOf(property);
    return example;
  }
  if (kind == "array") return Json::array({ExampleOf(schema["items"])});
  if (kind == "integer" || kind == "number") return 0;
  if (kind == "boolean") return false;
  if (kind == "string")
    return schema.value("format", "") == "date"        ? "2026-01-31"
           : schema.value("format", "") == "date-time" ? "2026-01-31T08:30:00.000+01:00"
                                                       : "";
  return nullptr;
}

// Returns a reference into `operation`, or to a static null when there is no JSON, so the caller
// keeps the operation alive while using the result. A form's JSON schema is read from its request
// part's contentSchema, where FormSchema puts it.
const Json& JsonRequestSchema(const Json& operation) {
  static const Json kNone;
  if (!operation.contains("requestBody")) return kNone;
  const Json& content = operation["requestBody"]["content"];
  if (content.contains(kMediaJson)) return content[kMediaJson]["schema"];
  if (content.contains(kMediaForm)) return content[kMediaForm]["schema"]["properties"]["request"]["contentSchema"];
  return kNone;
}

Json ApiDocument(const RouteTable& routes) {
  Json paths = Json::object();
  for (const Route& route : routes.Routes()) {
    Json& path = paths[route.FullPath()];
    // OpenAPI keys the operations of a path by lower-case method names.
    const std::string method = LowerAscii(route.method);
    // The first route registered for a path and method serves it: a later one is never reached.
    if (!path.contains(method)) path[method] = Operation(route);
  }
  return {{"openapi", "3.1.0"},
          {"info", {{"title", kServerName}, {"version", "1"}, {"description", kDescription}}},
          {"paths", std::move(paths)},
          {"components", {{"schemas", {{"ErrorObject", ErrorObjectSchema()}}}}}};
}

// Both routes capture shared strings that are still empty when they are added. The strings are
// filled only after both routes are in the table, so the document describes these two routes as
// well.
void AddApiDescriptionRoutes(RouteTable& routes) {
  // Both answers are written once the table is complete; the routes only hand them out.
  auto document = std::make_shared<std::string>();
  auto page = std::make_shared<std::string>();
  ControllerRoutes controller = routes.Controller("");
  const RouteApi own_answer;  // no body read, an answer of its own
  controller.Add(
      "GET", "/openapi.json", kMediaJson,
      [document](const Incoming&) {
        return Answer{200, {}, kContentTypeJson, *document};
      },
      RunPlace::kNone, {}, own_answer);
  controller.Add(
      "GET", "/docs", kMediaHtml,
      [page](const Incoming&) {
        return Answer{200, {}, "text/html; charset=UTF-8", *page};
      },
      RunPlace::kNone, {}, own_answer);
  // Describing the table only now puts /openapi.json and /docs into their own document; the page
  // is rendered from the same JSON.
  const Json description = ApiDocument(routes);
  *document = description.dump(2);
  *page = ApiDocsPage(description);
}

}  // namespace varnek::host
