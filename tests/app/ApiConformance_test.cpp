// The API description against the server's real answers: every route of the demo, reached through the binary with
// a request made from its documented request, answers exactly the keys and kinds documented for the status it
// answers with. A field list that drifts from what a route writes, or a status the description does not list,
// fails here.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/TextUtils.h"
#include "host/ApiDocument.h"
#include "support/DemoServer.h"
#include "support/InProcessApp.h"

namespace varnek::app {
namespace {

using nlohmann::json;
using test::DemoServer;
using test::HttpReply;

// What a value breaks of a schema (the subset of JSON Schema the description uses), one line per fault.
class SchemaCheck {
 public:
  // The checker holds a reference, so the document must outlive it; $ref pointers are resolved
  // against it.
  explicit SchemaCheck(const json& document) : document_(document) {}

  // Faults are cleared on each call, so one checker can be reused for every answer of the test.
  std::vector<std::string> Faults(const json& value, const json& schema) {
    faults_.clear();
    Check(value, schema, "$");
    return faults_;
  }

 private:
  // "number" also accepts integers, and a kind not listed here never matches, which reports a
  // fault.
  static bool IsKind(const json& value, const std::string& kind) {
    if (kind == "integer") return value.is_number_integer();
    if (kind == "number") return value.is_number();
    if (kind == "string") return value.is_string();
    if (kind == "boolean") return value.is_boolean();
    if (kind == "null") return value.is_null();
    if (kind == "object") return value.is_object();
    if (kind == "array") return value.is_array();
    return false;
  }

  // Only date-time and date are checked; regex_match needs the whole text to match, and any other
  // format passes.
  static bool HasFormat(const std::string& text, const std::string& format) {
    static const std::regex date_time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?([+-]\d\d:\d\d|Z))");
    static const std::regex date(R"(\d{4}-\d\d-\d\d)");
    if (format == "date-time") return std::regex_match(text, date_time);
    if (format == "date") return std::regex_match(text, date);
    return true;
  }

  void Check(const json& value, const json& schema, const std::string& path) {
    if (schema.contains("$ref")) {
      // A reference such as "#/components/schemas/X" loses its leading '#' to become the JSON
      // pointer "/components/schemas/X"; at() throws when it names nothing.
      Check(value, document_.at(json::json_pointer(schema["$ref"].get<std::string>().substr(1))), path);
      return;
    }
    if (schema.contains("anyOf")) {
      for (const json& alternative : schema["anyOf"])
        if (SchemaCheck(document_).Faults(value, alternative).empty()) return;
      faults_.push_back(path + ": none of the alternatives: " + value.dump());
      return;
    }
    if (schema.contains("type")) {
      // The type may be one name or a list of them; the value passes if it is any of them.
      const json kinds = schema["type"].is_array() ? schema["type"] : json::array({schema["type"]});
      bool matched = false;
      for (const json& kind : kinds) matched = matched || IsKind(value, kind.get<std::string>());
      if (!matched) {
        faults_.push_back(path + ": " + value.dump() + " is not " + schema["type"].dump());
        // A wrong kind stops here, so format, range and item checks never run on a value of
        // another kind.
        return;
      }
    }
    if (value.is_string() && schema.contains("format") &&
        !HasFormat(value.get<std::string>(), schema["format"].get<std::string>()))
      faults_.push_back(path + ": " + value.dump() + " is not a " + schema["format"].get<std::string>());
    if (value.is_number() && schema.contains("minimum") && value < schema["minimum"])
      faults_.push_back(path + ": below the minimum");
    if (value.is_number() && schema.contains("maximum") && value > schema["maximum"])
      faults_.push_back(path + ": above the maximum");
    if (value.is_array()) {
      if (schema.contains("maxItems") && value.size() > schema["maxItems"].get<size_t>())
        faults_.push_back(path + ": too many items");
      // Each item is checked against the one items schema, its path extended as
      // "$.DatiRitorno[0]".
      if (schema.contains("items"))
        for (size_t i = 0; i < value.size(); ++i)
          Check(value[i], schema["items"], path + "[" + std::to_string(i) + "]");
    }
    if (value.is_object()) CheckObject(value, schema, path);
  }

  void CheckObject(const json& value, const json& schema, const std::string& path) {
    // A missing required key is one fault; keys outside properties are faults only when
    // additionalProperties is explicitly false, since it defaults to true.
    for (const json& key : schema.value("required", json::array()))
      if (!value.contains(key.get<std::string>())) faults_.push_back(path + ": no key " + key.dump());
    const json properties = schema.value("properties", json::object());
    for (const auto& [key, item] : value.items()) {
      if (properties.contains(key))
        Check(item, properties[key], path + "." + key);
      else if (schema.value("additionalProperties", true) == false)
        faults_.push_back(path + ": undocumented key \"" + key + "\"");
    }
  }

  const json& document_;
  std::vector<std::string> faults_;
};

// Keys a route needs beyond its documented example to get past its first checks on the demo data.
const std::map<std::string, json>& SampleKeys() {
  // Keys are "method path" with the method in lower case, the same form the test builds for each
  // operation; the test also checks every key names a documented route, so a renamed route cannot
  // drop its keys unnoticed.
  static const std::map<std::string, json> keys = {
      {"post /user/login", {{"Utente", DemoServer::kUser}, {"Password", DemoServer::kPassword}}},
      {"post /BaseScan/Scan1", {{"Barcode", "00000"}}},
      {"post /QimInventari/InputLocation", {{"Barcode", "SCAFFALE-A1"}}},
      {"post /QimPresenze/InputOperatore", {{"Barcode", "USR07"}, {"ControlloCodice", "PRESENZE"}}},
  };
  return keys;
}

// A multipart form of the route's parts: the request as JSON, then the file when the route takes one.
HttpReply PostForm(test::TestServer& server, const std::string& path, const json& request, bool with_file) {
  const std::string boundary = "ApiConformanceBoundary";
  auto part = [&](const std::string& name, const std::string& file_name, const std::string& content) {
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"; filename=\"" + file_name +
           "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + content + "\r\n";
  };
  std::string body = part("request", "request.json", request.dump());
  // The file part carries a picture name with text content, enough for routes that only need a
  // file part present.
  if (with_file) body += part("file", "DEMO-A100.jpg", "not a picture");
  body += "--" + boundary + "--\r\n";
  return server.Post(path, body,
                     {{"Accept", "application/json"}, {"Content-Type", "multipart/form-data; boundary=" + boundary}});
}

class ApiConformanceTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    demo_ = std::make_unique<DemoServer>();
    demo_->Server().Start();
  }
  static void TearDownTestSuite() { demo_.reset(); }

  // The documented request of a route, as the demo user of the demo company sends it.
  static json SampleRequest(const std::string& operation_name, const json& operation) {
    // The example is built from the request schema via ordered_json and parsed back into plain
    // json so it can be edited by key.
    json request = json::parse(host::ExampleOf(host::JsonRequestSchema(nlohmann::ordered_json(operation))).dump());
    if (request.contains("UtenteId")) request["UtenteId"] = DemoServer::kUserId;
    if (request.contains("Ditta")) request["Ditta"] = DemoServer::kCompany;
    // update() overwrites same-named keys, so route-specific keys win over the generated example.
    if (auto keys = SampleKeys().find(operation_name); keys != SampleKeys().end()) request.update(keys->second);
    return request;
  }

  static HttpReply Send(const std::string& method, const std::string& path, const json& operation,
                        const json& request) {
    test::TestServer& server = demo_->Server();
    if (method == "get") return server.Get(path);
    // The form media type is looked up with defaults at each step, so an operation without a
    // request body gets null and is posted as plain JSON.
    const json form =
        operation.value("/requestBody/content"_json_pointer, json::object()).value(host::kMediaForm, json());
    // The file part is sent only when the form schema has a file property.
    if (!form.is_null()) return PostForm(server, path, request, form["schema"]["properties"].contains("file"));
    return server.Post(path, request.dump());
  }

  static inline std::unique_ptr<DemoServer> demo_;
};

TEST_F(ApiConformanceTest, EveryRouteAnswersAsDocumented) {
  // The description is taken from the running server, not from the committed file.
  const HttpReply served = demo_->Server().Get("/openapi.json");
  ASSERT_EQ(served.status, 200);
  const json document = served.Json();
  SchemaCheck check(document);
  std::set<std::string> checked;
  std::map<int, int> statuses;
  for (const auto& [path, methods] : document["paths"].items()) {
    for (const auto& [method, operation] : methods.items()) {
      const std::string name = method + " " + path;
      SCOPED_TRACE(name);
      const json request = SampleRequest(name, operation);
      const HttpReply reply = Send(method, path, operation, request);
      ++statuses[reply.status];
      const std::string status = std::to_string(reply.status);
      // An undocumented status stops the test at that route, since its answer has no schema to
      // check against.
      ASSERT_TRUE(operation["responses"].contains(status)) << "undocumented status " << status << ": " << reply.body;
      const json& content = operation["responses"][status]["content"];
      const std::string media = content.begin().key();
      // The first documented media type is expected as a prefix, so a header like
      // "application/json; charset=utf-8" still matches.
      EXPECT_EQ(reply.Header("Content-Type").substr(0, media.size()), media);
      // Only JSON answers with a schema are checked key by key; other media are checked by their
      // header alone.
      if (content.begin()->contains("schema") && media == host::kMediaJson) {
        for (const std::string& fault : check.Faults(reply.Json(), (*content.begin())["schema"]))
          ADD_FAILURE() << fault << "\nrequest: " << request.dump() << "\nanswer: " << reply.body;
      }
      checked.insert(name);
    }
  }
  for (const auto& [name, keys] : SampleKeys()) EXPECT_TRUE(checked.count(name)) << name << " is no documented route";
  // The description is the whole route index: the document's own routes and those of every family.
  const test::InProcessApp app(demo_->Server().Folder());
  for (const host::Route& route : app.Routes().Routes())
    EXPECT_TRUE(checked.count(LowerAscii(route.method) + " " + route.FullPath()))
        << route.method << " " << route.FullPath() << " has no sample answer checked";
  // The per-status counts are printed to show how many routes got past their first checks.
  for (const auto& [status, count] : statuses) std::cout << "HTTP " << status << ": " << count << " routes\n";
}

}  // namespace
}  // namespace varnek::app
