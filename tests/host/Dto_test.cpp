/*
 * Exercises the DTO layer, in which each request or response type lists its JSON properties in a
 * templated Fields(V&) member that calls the visitor once per property with key, member and
 * optional flags such as kDateOnly. FromJson and ToJson drive that visitor to read and write
 * bodies, and dto::AnswerSchema and RequestSchema drive it to build JSON schemas. The order of the
 * calls therefore fixes the order of written keys and of required names. Derived types call the
 * base Fields first, which puts UtenteId and Ditta, or Status and Messaggio, ahead of their own
 * keys. Reading failures surface as InvalidBodyError with status 400 and the path of the bad
 * property.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "common/DtoJson.h"
#include "common/DtoSchema.h"
#include "common/HttpErrors.h"
#include "common/Request.h"
#include "common/Response.h"

namespace varnek::host {
namespace {

struct SampleRow {
  std::string code;
  double quantity = 0;
  template <class V>
  void Fields(V& v) {
    v("Codice", code);
    v("Quantita", quantity);
  }
};

struct SampleRequest : Request {
  std::string barcode = "iniziale";
  int16_t small = 0;
  int64_t large = 0;
  bool confirm = false;
  DateTime when;
  DateTime day;
  std::vector<SampleRow> rows;
  std::vector<std::string> labels;
  std::optional<SampleRow> extra;
  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("Barcode", barcode);
    v("Piccolo", small);
    v("Grande", large);
    v("Conferma", confirm);
    v("Quando", when);
    // With kDateOnly the property is read and written as a day without a time.
    v("Giorno", day, kDateOnly);
    v("Righe", rows);
    v("Etichette", labels);
    v("Extra", extra);
  }
};

struct SampleResponse : Response {
  SampleResponse() : Response(Outcome::kSuccess) {}
  int user_id = 0;
  DateTime when;
  DateTime day;
  std::vector<SampleRow> rows;
  std::optional<SampleRow> extra;
  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("UserId", user_id);
    v("Quando", when);
    v("Giorno", day, kDateOnly);
    v("Righe", rows);
    v("Extra", extra);
  }
};

// Fills a fresh SampleRequest, so any key the body lacks keeps the member's initializer. Parse and
// conversion errors propagate to the caller.
SampleRequest Read(const std::string& text) {
  SampleRequest request;
  FromJson(nlohmann::json::parse(text), request);
  return request;
}

// "utenteid" differs only in case and is ignored, as are "Sconosciuta" and the row's "Altro".
// 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so Grande must be read as an
// integer to keep it.
TEST(HostDto, MissingKeysKeepInitialValuesAndUnknownKeysAreIgnored) {
  SampleRequest empty = Read("{}");
  EXPECT_EQ(empty.user_id, 0);
  EXPECT_EQ(empty.company, "");
  EXPECT_EQ(empty.barcode, "iniziale");
  EXPECT_FALSE(empty.extra.has_value());

  SampleRequest full = Read(R"({"UtenteId":7,"Ditta":"DEMO SRL","Sconosciuta":{"x":[1,2]},"utenteid":99,
      "Barcode":null,"Piccolo":-3,"Grande":9007199254740993,"Conferma":true,"Quando":null,
      "Righe":[{"Codice":"A1","Quantita":2.5,"Altro":1},{"Quantita":3}],"Etichette":["x","y"],
      "Extra":{"Codice":"E"}})");
  EXPECT_EQ(full.user_id, 7);  // keys are matched with their exact spelling
  EXPECT_EQ(full.company, "DEMO SRL");
  EXPECT_EQ(full.barcode, "iniziale");  // null leaves the value alone
  EXPECT_EQ(full.small, -3);
  EXPECT_EQ(full.large, 9007199254740993LL);
  EXPECT_TRUE(full.confirm);
  // A null date-time reads as the zero DateTime, while a null string left Barcode untouched.
  EXPECT_TRUE(full.when.IsZero());
  ASSERT_EQ(full.rows.size(), 2u);
  EXPECT_EQ(full.rows[0].code, "A1");
  EXPECT_DOUBLE_EQ(full.rows[0].quantity, 2.5);
  EXPECT_EQ(full.rows[1].code, "");
  EXPECT_EQ(full.labels, (std::vector<std::string>{"x", "y"}));
  ASSERT_TRUE(full.extra.has_value());
  EXPECT_EQ(full.extra->code, "E");
}

// Values are never coerced: a numeric string, 1.5 for an integer and 1 for a boolean are all
// refused. Integers are range-checked against their member, so 4294967296 overflows the 32-bit
// UtenteId and 40000 exceeds the 16-bit Piccolo's 32767. The message quotes the property's path,
// including list indexes.
TEST(HostDto, WrongKindIsABadRequestNamingTheProperty) {
  struct Case {
    const char* body;
    const char* property;
  };
  const Case cases[] = {
      {R"({"UtenteId":"7"})", "\"UtenteId\""},
      {R"({"UtenteId":1.5})", "\"UtenteId\""},
      {R"({"UtenteId":4294967296})", "\"UtenteId\""},
      {R"({"Piccolo":40000})", "\"Piccolo\""},
      {R"({"Grande":9223372036854775807.0})", "\"Grande\""},  // 2^63 as a double: one past the largest
      {R"({"Grande":-9.3e18})", "\"Grande\""},
      {R"({"Ditta":5})", "\"Ditta\""},
      {R"({"Conferma":1})", "\"Conferma\""},
      {R"({"Quando":"13/11/2025"})", "\"Quando\""},
      {R"({"Quando":20251113})", "\"Quando\""},
      {R"({"Giorno":"2025-13-45"})", "\"Giorno\""},
      {R"({"Righe":{"Codice":"A"}})", "\"Righe\""},
      {R"({"Righe":[{"Codice":"A"},{"Quantita":"tre"}]})", "\"Righe[1].Quantita\""},
      {R"({"Etichette":["a",2]})", "\"Etichette[1]\""},
      {R"({"Extra":[]})", "\"Extra\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    try {
      Read(c.body);
      ADD_FAILURE() << "accepted";
    } catch (const InvalidBodyError& error) {
      EXPECT_EQ(error.StatusCode(), 400);
      EXPECT_NE(std::string(error.what()).find(c.property), std::string::npos) << error.what();
    }
  }
}

// A date-only member accepts a full date-time and keeps its day. An empty string reads as the zero
// DateTime, and null resets an already set value to zero.
TEST(HostDto, DateTimesAreIsoWithOffsetAndDatesAreDayOnly) {
  const DateTime moment = DateTime::FromParts(2025, 11, 13, 10, 20, 30, 123);
  const DateTime day = DateTime::FromParts(2025, 11, 13);
  struct Case {
    std::string when, day;
    DateTime expected_when, expected_day;
  };
  const Case cases[] = {
      {FormatIsoDateTime(moment), "2025-11-13", moment, day},
      {"", FormatIsoDateTime(moment), DateTime{}, day},  // a full date-time for a date keeps the day
      {FormatIsoDate(day), FormatIsoDate(day) + "T23:59:59", day, day},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when + " / " + c.day);
    nlohmann::json body = {{"Quando", c.when}, {"Giorno", c.day}};
    SampleRequest request;
    FromJson(body, request);
    EXPECT_EQ(request.when, c.expected_when);
    EXPECT_EQ(request.day, c.expected_day);
  }
  SampleRequest cleared;
  cleared.when = moment;
  FromJson(nlohmann::json::parse(R"({"Quando":null})"), cleared);
  EXPECT_TRUE(cleared.when.IsZero());
}

// Keys follow Fields order, base keys first. A warning writes Status "2", and a zero Quando and an
// empty Extra are written as null. Giorno drops the 15:00 hour. The cp1252 byte in the message is
// written as a UTF-8 character instead of failing.
TEST(HostDto, WriterKeepsDeclarationOrderNullsZeroDatesAndNeverFailsOnBadText) {
  SampleResponse response;
  response.SetWarning("Attenzione: perch\xE8");  // cp1252 bytes from a NONE column
  response.user_id = 5;
  response.day = DateTime::FromParts(2025, 1, 2, 15, 0);
  response.rows = {{"A", 1.5}};
  EXPECT_EQ(ToJson(response).dump(),
            R"({"Status":"2","Messaggio":"Attenzione: perchè","UserId":5,"Quando":null,"Giorno":"2025-01-02",)"
            R"("Righe":[{"Codice":"A","Quantita":1.5}],"Extra":null})");

  const DateTime moment = DateTime::FromParts(2025, 11, 13, 10, 20, 30, 123);
  response.when = moment;
  EXPECT_EQ(ToJson(response)["Quando"], FormatIsoDateTime(moment));
  SampleResponse back;
  // Writing and reading back keeps the milliseconds of the moment.
  FromJson(nlohmann::json::parse(ToJson(response).dump()), back);
  EXPECT_EQ(back.when, moment);
}

// The default status is empty text, and an enum gives its number as text. SetWarning after
// SetError leaves the response no longer an error.
TEST(HostDto, ResponseStatusHelpers) {
  enum class RouteCode { kEmptyLabel = -3 };
  EXPECT_EQ(Response().status, "");
  EXPECT_EQ(Response(Outcome::kSuccess).status, "1");
  EXPECT_EQ(Response(RouteCode::kEmptyLabel).status, "-3");
  EXPECT_EQ(Response(Outcome::kWarning, "avviso").message, "avviso");
  Response response(Outcome::kSuccess);
  EXPECT_FALSE(response.IsError());
  response.SetError("fallito");
  EXPECT_TRUE(response.IsError());
  EXPECT_EQ(response.message, "fallito");
  response.SetWarning("attenzione");
  EXPECT_TRUE(response.IsWarning());
  EXPECT_FALSE(response.IsError());
}

}  // namespace
}  // namespace varnek::host

namespace varnek::host {
namespace {

// Each kind of property, nested objects, lists and optional objects, as the answer and as the request describe
// them: an answer requires exactly its keys, a request requires none and lets others through.
TEST(DtoSchemaTest, EveryPropertyKindHasItsSchema) {
  using nlohmann::ordered_json;
  // The nested row schema requires every row key and forbids others, like the top level of the
  // answer schema.
  const ordered_json row = {{"type", "object"},
                            {"properties", {{"Codice", {{"type", "string"}}}, {"Quantita", {{"type", "number"}}}}},
                            {"required", {"Codice", "Quantita"}},
                            {"additionalProperties", false}};
  // Each member type maps to its schema. int gives int32, int16_t gives explicit bounds, and
  // int64_t gives int64. DateTime gives a nullable string in date-time or date format, a vector
  // gives an array, and an optional gives anyOf with null.
  const ordered_json properties = {{"UtenteId", {{"type", "integer"}, {"format", "int32"}}},
                                   {"Ditta", {{"type", "string"}}},
                                   {"Barcode", {{"type", "string"}}},
                                   {"Piccolo", {{"type", "integer"}, {"minimum", -32768}, {"maximum", 32767}}},
                                   {"Grande", {{"type", "integer"}, {"format", "int64"}}},
                                   {"Conferma", {{"type", "boolean"}}},
                                   {"Quando", {{"type", {"string", "null"}}, {"format", "date-time"}}},
                                   {"Giorno", {{"type", {"string", "null"}}, {"format", "date"}}},
                                   {"Righe", {{"type", "array"}, {"items", row}}},
                                   {"Etichette", {{"type", "array"}, {"items", {{"type", "string"}}}}},
                                   {"Extra", {{"anyOf", {row, {{"type", "null"}}}}}}};
  // The answer schema requires every key, in the order Fields visits them with the base keys
  // first, and forbids any other key.
  const ordered_json answer = dto::AnswerSchema<SampleRequest>();
  EXPECT_EQ(answer["type"], "object");
  EXPECT_EQ(answer["properties"], properties);
  EXPECT_EQ(answer["required"], ordered_json({"UtenteId", "Ditta", "Barcode", "Piccolo", "Grande", "Conferma", "Quando",
                                              "Giorno", "Righe", "Etichette", "Extra"}));
  EXPECT_EQ(answer["additionalProperties"], false);

  // The request schema keeps only type and properties at every level, so no key is required and
  // unknown keys pass.
  const ordered_json request = dto::RequestSchema<SampleRequest>();
  EXPECT_EQ(request, ordered_json({{"type", "object"}, {"properties", request["properties"]}}));
  EXPECT_EQ(request["properties"]["Righe"]["items"],
            ordered_json({{"type", "object"}, {"properties", row["properties"]}}));
}

}  // namespace
}  // namespace varnek::host
