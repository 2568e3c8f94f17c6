#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "common/Dto.h"
#include "common/HttpErrors.h"
#include "common/Request.h"
#include "common/Response.h"

namespace varnek {
namespace {

struct TRiga {
  std::string Codice;
  double Quantita = 0;
  template <class V>
  void fields(V& v) {
    v("Codice", Codice);
    v("Quantita", Quantita);
  }
};

struct TSampleRequest : TRequest {
  std::string Barcode = "iniziale";
  int16_t Piccolo = 0;
  int64_t Grande = 0;
  bool Conferma = false;
  TDateTime Quando;
  TDateTime Giorno;
  std::vector<TRiga> Righe;
  std::vector<std::string> Etichette;
  std::optional<TRiga> Extra;
  template <class V>
  void fields(V& v) {
    TRequest::fields(v);
    v("Barcode", Barcode);
    v("Piccolo", Piccolo);
    v("Grande", Grande);
    v("Conferma", Conferma);
    v("Quando", Quando);
    v("Giorno", Giorno, kDateOnly);
    v("Righe", Righe);
    v("Etichette", Etichette);
    v("Extra", Extra);
  }
};

struct TSampleResponse : TResponse {
  TSampleResponse() : TResponse(1) {}
  int UserId = 0;
  TDateTime Quando;
  TDateTime Giorno;
  std::vector<TRiga> Righe;
  std::optional<TRiga> Extra;
  template <class V>
  void fields(V& v) {
    TResponse::fields(v);
    v("UserId", UserId);
    v("Quando", Quando);
    v("Giorno", Giorno, kDateOnly);
    v("Righe", Righe);
    v("Extra", Extra);
  }
};

TSampleRequest Read(const std::string& text) {
  TSampleRequest request;
  FromJson(nlohmann::json::parse(text), request);
  return request;
}

TEST(HostDto, MissingKeysKeepInitialValuesAndUnknownKeysAreIgnored) {
  TSampleRequest empty = Read("{}");
  EXPECT_EQ(empty.UtenteId, 0);
  EXPECT_EQ(empty.Ditta, "");
  EXPECT_EQ(empty.Barcode, "iniziale");
  EXPECT_FALSE(empty.Extra.has_value());

  TSampleRequest full = Read(R"({"UtenteId":7,"Ditta":"DEMO SRL","Sconosciuta":{"x":[1,2]},"utenteid":99,
      "Barcode":null,"Piccolo":-3,"Grande":9007199254740993,"Conferma":true,"Quando":null,
      "Righe":[{"Codice":"A1","Quantita":2.5,"Altro":1},{"Quantita":3}],"Etichette":["x","y"],
      "Extra":{"Codice":"E"}})");
  EXPECT_EQ(full.UtenteId, 7);  // keys are matched with their exact spelling
  EXPECT_EQ(full.Ditta, "DEMO SRL");
  EXPECT_EQ(full.Barcode, "iniziale");  // null leaves the value alone
  EXPECT_EQ(full.Piccolo, -3);
  EXPECT_EQ(full.Grande, 9007199254740993LL);
  EXPECT_TRUE(full.Conferma);
  EXPECT_TRUE(full.Quando.IsZero());
  ASSERT_EQ(full.Righe.size(), 2u);
  EXPECT_EQ(full.Righe[0].Codice, "A1");
  EXPECT_DOUBLE_EQ(full.Righe[0].Quantita, 2.5);
  EXPECT_EQ(full.Righe[1].Codice, "");
  EXPECT_EQ(full.Etichette, (std::vector<std::string>{"x", "y"}));
  ASSERT_TRUE(full.Extra.has_value());
  EXPECT_EQ(full.Extra->Codice, "E");
}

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
    } catch (const EInvalidBody& error) {
      EXPECT_EQ(error.StatusCode(), 400);
      EXPECT_NE(std::string(error.what()).find(c.property), std::string::npos) << error.what();
    }
  }
}

TEST(HostDto, DateTimesAreIsoWithOffsetAndDatesAreDayOnly) {
  const TDateTime moment = TDateTime::FromParts(2025, 11, 13, 10, 20, 30, 123);
  const TDateTime day = TDateTime::FromParts(2025, 11, 13);
  struct Case {
    std::string quando, giorno;
    TDateTime expectedQuando, expectedGiorno;
  };
  const Case cases[] = {
      {FormatIsoDateTime(moment), "2025-11-13", moment, day},
      {"", FormatIsoDateTime(moment), TDateTime{}, day},  // a full date-time for a date keeps the day
      {FormatIsoDate(day), FormatIsoDate(day) + "T23:59:59", day, day},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quando + " / " + c.giorno);
    nlohmann::json body = {{"Quando", c.quando}, {"Giorno", c.giorno}};
    TSampleRequest request;
    FromJson(body, request);
    EXPECT_EQ(request.Quando, c.expectedQuando);
    EXPECT_EQ(request.Giorno, c.expectedGiorno);
  }
  TSampleRequest cleared;
  cleared.Quando = moment;
  FromJson(nlohmann::json::parse(R"({"Quando":null})"), cleared);
  EXPECT_TRUE(cleared.Quando.IsZero());
}

TEST(HostDto, WriterKeepsDeclarationOrderNullsZeroDatesAndNeverFailsOnBadText) {
  TSampleResponse response;
  response.SetWarning("Attenzione: perch\xE8");  // cp1252 bytes from a NONE column
  response.UserId = 5;
  response.Giorno = TDateTime::FromParts(2025, 1, 2, 15, 0);
  response.Righe = {{"A", 1.5}};
  EXPECT_EQ(ToJson(response).dump(),
            R"({"Status":"2","Messaggio":"Attenzione: perchè","UserId":5,"Quando":null,"Giorno":"2025-01-02",)"
            R"("Righe":[{"Codice":"A","Quantita":1.5}],"Extra":null})");

  const TDateTime moment = TDateTime::FromParts(2025, 11, 13, 10, 20, 30, 123);
  response.Quando = moment;
  EXPECT_EQ(ToJson(response)["Quando"], FormatIsoDateTime(moment));
  TSampleResponse back;
  FromJson(nlohmann::json::parse(ToJson(response).dump()), back);
  EXPECT_EQ(back.Quando, moment);
}

TEST(HostDto, ResponseStatusHelpers) {
  EXPECT_EQ(TResponse().Status, "");
  EXPECT_EQ(TResponse(1).Status, "1");
  EXPECT_EQ(TResponse(-3).Status, "-3");
  EXPECT_EQ(TResponse("2", "avviso").Messaggio, "avviso");
  TResponse response(1);
  EXPECT_FALSE(response.IsError());
  response.SetError("fallito");
  EXPECT_TRUE(response.IsError());
  EXPECT_EQ(response.Messaggio, "fallito");
  response.SetAvviso("attenzione");
  EXPECT_TRUE(response.IsWarning());
  EXPECT_FALSE(response.IsError());
}

}  // namespace
}  // namespace varnek
