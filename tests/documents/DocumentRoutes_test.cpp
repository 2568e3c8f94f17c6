// "/Dorani/GetDocumento", "/GetLinee", "/GetTipiDoc" and "/GetDocumenti" in process.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/IniFile.h"
#include "support/CompanyServer.h"

namespace varnek::documents {
namespace {

using nlohmann::json;
using test::CompanyServer;

// Lines of every kind; two delivery-note lines, one for customers and one for suppliers; a line without a kind.
constexpr const char* kLines[][2] = {{"FT1", "FT"},  {"DDC", "DDT"}, {"DDF", "DDT"}, {"OC", "ORDC"},
                                     {"OF", "ORDF"}, {"PG", "ORDC"}, {"NOK", ""},    {"LOW", "ddt"}};

// The whole suite shares one CompanyServer whose archive is filled once here. Tests only read it,
// except the page-size test, which edits a settings file and then clears it, so every case can
// rely on the fixed rows below.
class DocumentRoutesTest : public testing::Test {
 protected:
  // All rows are inserted before Server().Start(), so the first request already sees the complete
  // archive.
  static void SetUpTestSuite() {
    company_ = std::make_unique<CompanyServer>();
    company_->AddUser(1, "terminale", "");
    // User 2 is created with a final false argument. The set-up failure test expects every route
    // to refuse this user because its "Archivio" parameter is missing.
    company_->AddUser(2, "senzaarchivio", "", false);
    // Lines are inserted in an order different from the alphabetical order GetLinee answers with,
    // so that listing shows its own sorting.
    for (const auto& [name, kind] : kLines)
      Exec("INSERT INTO LINEE (NOME, TIPO) VALUES (:NOME, :TIPO)", {{"NOME", name}, {"TIPO", kind}});
    Exec("INSERT INTO TIPIDOC (TIPODOCUMENTO, LINEA, COLLEGATOACLIOFOR) VALUES ('VENDITA', 'DDC', 'C')");
    // This type has a NULL link, and GetTipiDoc is expected to report it as "C".
    Exec("INSERT INTO TIPIDOC (TIPODOCUMENTO, LINEA, COLLEGATOACLIOFOR) VALUES ('CONTOVISIONE', 'DDC', NULL)");
    Exec("INSERT INTO TIPIDOC (TIPODOCUMENTO, LINEA, COLLEGATOACLIOFOR) VALUES ('RESO', 'DDF', 'F')");
    // Both customer names carry line breaks. GetDocumento returns them untouched, while
    // GetDocumenti drops the trailing CR LF of "Rossi SpA" and turns the inner LF between
    // "Bianchi" and "Srl" into a space.
    Exec("INSERT INTO CLIENTI (CODICE, RAGSOC) VALUES ('C1', 'Rossi SpA' || ASCII_CHAR(13) || ASCII_CHAR(10))");
    Exec("INSERT INTO CLIENTI (CODICE, RAGSOC) VALUES ('C2', 'Bianchi' || ASCII_CHAR(10) || 'Srl')");
    Exec("INSERT INTO FORNITO (CODICE, RAGSOC) VALUES ('F1', 'Fornitore Uno')");
    Exec("INSERT INTO FORNITO (CODICE, RAGSOC) VALUES ('F2', 'Trasporti Verdi')");
    // A supplier with the code of a customer: the subject must come from the right registry.
    Exec("INSERT INTO FORNITO (CODICE, RAGSOC) VALUES ('C1', 'Omonimo Fornitore')");

    // The only invoice is inserted with its taxes and without SERDOC. GetDocumento must return 22
    // and 122 for it and an empty series code.
    Exec(
        "INSERT INTO FATTURE (ID, LINEA, DATADOCUMENTO, NDOCUMENTO, TIPODOCUMENTO, CODICECLIENTE, TOTALEIMPONIBILE, "
        "TOTALEIVA, TOTALEDOCUMENTO) VALUES (1, 'FT1', '2026-03-10', '1/A', 'FATTURA', 'C1', 100, 22, 122)");
    // Invoice lines link through CODICEFATTURA and keep the quantity in QUANTITA, while the other
    // line tables use CODICEDOCUMENTO and QUANTITAINCIFRE.
    AddLine("RIGHE", "CODICEFATTURA", "QUANTITA", 1, 1, "ART1", "Vite", 10, 0, 0);
    // Delivery notes: 42 to a customer, 43 back to a supplier (who is also in CODICECLIENTE as a customer code).
    AddHeader("DDT", 42, "DDC", "2026-03-11", "12", "VENDITA", "C1", "", "DDC00042");
    AddLine("RIGHEDDT", "CODICEDOCUMENTO", "QUANTITAINCIFRE", 42, 2, "ART2", "Dado", 10, 5, 0);
    AddLine("RIGHEDDT", "CODICEDOCUMENTO", "QUANTITAINCIFRE", 42, 1, "ART1", "Vite", 50, 50, 50);
    // Type RESO is linked to suppliers ('F'), so the subject must be F2 from FORNITO even though
    // CODICECLIENTE holds C1.
    AddHeader("DDT", 43, "DDF", "2026-03-12", "112/A", "RESO", "C1", "F2", "DDF00043");
    // This note has neither a customer nor a supplier, so both columns become NULL through
    // NullIfEmpty and the subject comes back with empty fields.
    AddHeader("DDT", 44, "DDC", "2026-03-13", "7", "CONTOVISIONE", "", "", "DDC00044");
    // Orders: 7 of a customer, 8 of a customer missing from the registry, 9 of a supplier (in CODICECLIENTE).
    AddHeader("ORDC", 7, "OC", "2026-04-01", "5", "ORDINE", "C2", "", "OC00007");
    AddLine("RIGHEORDC", "CODICEDOCUMENTO", "QUANTITAINCIFRE", 7, 1, "ART9", "Bullone", 0, 0, 0);
    // C9 exists in no registry. The order is still listed, with an empty subject, and only a
    // subject filter drops it.
    AddHeader("ORDC", 8, "OC", "2026-04-02", "6", "ORDINE", "C9", "", "OC00008");
    AddHeader("ORDF", 9, "OF", "2026-04-03", "3", "ORDINEF", "F1", "", "OF00009");
    // Fills the customer's article code and the serial number of order 7's single line, the two
    // line fields the text filter reads besides description and article code.
    Exec("UPDATE RIGHEORDC SET CODICEARTICOLOCLIFOR = 'CLI-77', SERIALE = 'SN-5' WHERE CODICEDOCUMENTO = 7");
    // The paged orders use line PG, which no other fixture shares, so the results for OC, OF, DDC,
    // DDF and FT1 stay as listed.
    AddPagedOrders();
    company_->Server().Start();
  }
  static void TearDownTestSuite() { company_.reset(); }

  static void Exec(const std::string& sql, const test::SqlParameters& parameters = {}) {
    company_->ExecArchive(sql, parameters);
  }

  // Empty text becomes SQL NULL, so a missing customer or supplier is stored as NULL rather than
  // as an empty code.
  static test::SqlValue NullIfEmpty(const std::string& text) {
    return text.empty() ? test::SqlValue(nullptr) : test::SqlValue(text);
  }

  // Inserts a header into the named table with TOTALEIMPONIBILE fixed at 50. The totals it leaves
  // unset are expected back as 0 from GetDocumento.
  static void AddHeader(const std::string& table, int id, const std::string& line, const std::string& date,
                        const std::string& number, const std::string& type, const std::string& customer,
                        const std::string& supplier, const std::string& series) {
    // ORDC headers are inserted without CODICEFORNITORE, and the FORNITORE parameter is bound only
    // for the other tables, so the column list and the bindings always agree.
    const std::string supplier_column = table == "ORDC" ? "" : ", CODICEFORNITORE";
    const std::string supplier_value = table == "ORDC" ? "" : ", :FORNITORE";
    test::SqlParameters parameters = {{"ID", id},         {"LINEA", line}, {"DATA", date},
                                      {"NUMERO", number}, {"TIPO", type},  {"CLIENTE", NullIfEmpty(customer)},
                                      {"SERDOC", series}};
    if (table != "ORDC") parameters.push_back({"FORNITORE", NullIfEmpty(supplier)});
    Exec(fmt::format("INSERT INTO {} (ID, LINEA, DATADOCUMENTO, NDOCUMENTO, TIPODOCUMENTO, CODICECLIENTE, "
                     "TOTALEIMPONIBILE, SERDOC{}) VALUES (:ID, :LINEA, :DATA, :NUMERO, :TIPO, :CLIENTE, "
                     "50, :SERDOC{})",
                     table, supplier_column, supplier_value),
         parameters);
  }

  static void AddLine(const std::string& table, const std::string& link, const std::string& quantity, int document,
                      int number, const std::string& article, const std::string& description, int discount1,
                      int discount2, int discount3) {
    // Every line gets the same quantity 2.5, price 4, amount 9.75, unit PZ and extension X. Only
    // the table, link, number, article, description and the three discounts vary per call.
    Exec(fmt::format("INSERT INTO {} ({}, NRIGA, CODICEARTICOLO, ESTENSIONECODICE, DESCRIZIONE, UDM, {}, "
                     "PREZZOUNITARIO, SCONTO, SCONTO2, SCONTO3, IMPORTO) VALUES (:DOC, :NRIGA, :ART, 'X', :DESCR, "
                     "'PZ', 2.5, 4, :S1, :S2, :S3, 9.75)",
                     table, link, quantity),
         {{"DOC", document},
          {"NRIGA", number},
          {"ART", article},
          {"DESCR", description},
          {"S1", discount1},
          {"S2", discount2},
          {"S3", discount3}});
  }

  // 250 orders of line PG, ids 1000..1249, numbered P001..P250, two a day from 2025-01-01, customers C1 and C2
  // by turns.
  static void AddPagedOrders() {
    // The paged orders use a separate connection and one prepared statement, rebound on each pass
    // instead of 250 calls to Exec.
    db::Database database{test::TestConnector()};
    database.Connect(company_->Archive());
    db::Transaction transaction(database);
    db::Statement insert(transaction,
                         "INSERT INTO ORDC (ID, LINEA, DATADOCUMENTO, NDOCUMENTO, CODICECLIENTE, SERDOC) VALUES "
                         "(:ID, 'PG', DATEADD(:GIORNO DAY TO DATE '2025-01-01'), :NUMERO, :CLIENTE, :SERDOC)");
    // Worked pass: i = 3 gives ID 1003, day 3 / 2 = 1 (so 2025-01-02), number P004, customer C2
    // and series PG01003. Even i go to C1 and odd i to C2, so Bianchi (C2) holds the even numbers.
    for (int i = 0; i < 250; ++i) {
      insert.Bind("ID", 1000 + i).Bind("GIORNO", i / 2).Bind("NUMERO", fmt::format("P{:03}", i + 1));
      insert.Bind("CLIENTE", i % 2 == 0 ? "C1" : "C2").Bind("SERDOC", fmt::format("PG{:05}", 1000 + i));
      insert.Execute();
    }
  }

  // Every route needs UtenteId and Ditta, which are added here. Refusals still arrive with HTTP
  // 200 and Status "0" in the body, so the status check holds for them too.
  static json Post(const std::string& route, json body, int user = 1) {
    body["UtenteId"] = user;
    body["Ditta"] = CompanyServer::kCompany;
    test::HttpReply reply = company_->Server().Post("/Dorani/" + route, body.dump());
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.Json();
  }

  // GetDocumenti takes its whole filter under the "Filtro" key.
  static json Search(const json& filter) { return Post("GetDocumenti", {{"Filtro", filter}}); }

  // The numbers of the listed documents, in order.
  static std::vector<std::string> Numbers(const json& answer) {
    std::vector<std::string> numbers;
    // Pushing each item into a string vector requires NDocumento to be a JSON string.
    for (const json& item : answer["Items"]) numbers.push_back(item["NDocumento"]);
    return numbers;
  }

  // Being static inline, the pointer needs no out-of-class definition. TearDownTestSuite resets it
  // after the suite's last test.
  static inline std::unique_ptr<CompanyServer> company_;
};

// The same order is reached three ways: by series code alone, by series code with its kind, and by
// line, date and number. All three must give the identical answer, in which RagSoc keeps its LF
// and the totals not stored come back as 0.
TEST_F(DocumentRoutesTest, GetDocumentoAnswersAnOrderWithItsSubjectAndLines) {
  const json expected = {{"Status", "1"},
                         {"Messaggio", ""},
                         {"Documento",
                          {{"TipoLinea", "ORDC"},
                           {"Linea", "OC"},
                           {"SerDoc", "OC00007"},
                           {"DataDocumento", "2026-04-01"},
                           {"NDocumento", "5"},
                           {"TotaleImponibile", 50},
                           {"TotaleIVA", 0},
                           {"TotaleDocumento", 0},
                           {"Soggetto", {{"Tipo", "C"}, {"Codice", "C2"}, {"RagSoc", "Bianchi\nSrl"}}},
                           {"Righe",
                            {{{"NRiga", 1},
                              {"CodiceArticolo", "ART9"},
                              {"EstensioneCodice", "X"},
                              {"Descrizione", "Bullone"},
                              {"Quantita", 2.5},
                              {"UDM", "PZ"},
                              {"PrezzoUnitario", 4},
                              {"Sconto", 0},
                              {"Importo", 9.75}}}}}}};
  EXPECT_EQ(Post("GetDocumento", {{"SerDoc", "OC00007"}}), expected);
  EXPECT_EQ(Post("GetDocumento", {{"SerDoc", "OC00007"}, {"TipoLinea", "ORDC"}}), expected);
  EXPECT_EQ(Post("GetDocumento", {{"Linea", "OC"}, {"DataDocumento", "2026-04-01"}, {"NDocumento", "5"}}), expected);
}

TEST_F(DocumentRoutesTest, GetDocumentoFindsEveryKindWithTheSubjectFromTheRightRegistry) {
  struct Case {
    json request;
    const char* kind;
    const char* series_code;
    json subject;
  };
  const json rossi = {{"Tipo", "C"}, {"Codice", "C1"}, {"RagSoc", "Rossi SpA\r\n"}};
  // The second case sends the date with a midnight time and still finds the note. The invoice is
  // found only by line, date and number.
  const Case cases[] = {
      // Delivery notes are found by series code and by number.
      {{{"SerDoc", "DDC00042"}}, "DDT", "DDC00042", rossi},
      {{{"Linea", "DDC"}, {"DataDocumento", "2026-03-11T00:00:00"}, {"NDocumento", "12"}}, "DDT", "DDC00042", rossi},
      // A delivery note of a type linked to suppliers names its supplier, as the supplier search does.
      {{{"SerDoc", "DDF00043"}}, "DDT", "DDF00043", {{"Tipo", "F"}, {"Codice", "F2"}, {"RagSoc", "Trasporti Verdi"}}},
      // A supplier order's supplier is in CODICECLIENTE.
      {{{"SerDoc", "OF00009"}}, "ORDF", "OF00009", {{"Tipo", "F"}, {"Codice", "F1"}, {"RagSoc", "Fornitore Uno"}}},
      // A customer missing from the registry leaves the subject empty.
      {{{"SerDoc", "OC00008"}}, "ORDC", "OC00008", {{"Tipo", ""}, {"Codice", ""}, {"RagSoc", ""}}},
      {{{"SerDoc", "DDC00044"}}, "DDT", "DDC00044", {{"Tipo", ""}, {"Codice", ""}, {"RagSoc", ""}}},
      // An invoice is found by number, with its taxes and without a series code.
      {{{"Linea", "FT1"}, {"DataDocumento", "2026-03-10"}, {"NDocumento", "1/A"}}, "FT", "", rossi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.dump());
    const json answer = Post("GetDocumento", c.request);
    ASSERT_EQ(answer["Status"], "1") << answer;
    EXPECT_EQ(answer["Documento"]["TipoLinea"], c.kind);
    EXPECT_EQ(answer["Documento"]["SerDoc"], c.series_code);
    EXPECT_EQ(answer["Documento"]["Soggetto"], c.subject);
  }
  // The invoice is fetched again to check its taxes, since it is the only fixture that stores
  // them.
  const json invoice =
      Post("GetDocumento", {{"Linea", "FT1"}, {"DataDocumento", "2026-03-10"}, {"NDocumento", "1/A"}})["Documento"];
  EXPECT_EQ(invoice["TotaleIVA"], 22);
  EXPECT_EQ(invoice["TotaleDocumento"], 122);
}

TEST_F(DocumentRoutesTest, GetDocumentoCombinesTheDiscountsOfEachLineInLineOrder) {
  const json lines = Post("GetDocumento", {{"SerDoc", "DDC00042"}})["Documento"]["Righe"];
  ASSERT_EQ(lines.size(), 2u) << lines;
  EXPECT_EQ(lines[0]["NRiga"], 1);
  EXPECT_EQ(lines[0]["Sconto"], 87.5);  // 50, 50, 50
  EXPECT_EQ(lines[1]["NRiga"], 2);
  EXPECT_EQ(lines[1]["Sconto"], 14.5);  // 10, 5, 0
}

// Each refusal carries Status "0", a message naming the cause, and an empty Righe array.
TEST_F(DocumentRoutesTest, GetDocumentoRefusalsSayWhy) {
  struct Case {
    json request;
    std::string message;
  };
  // A 300-character number must be echoed whole in the message, not cut.
  const std::string long_text(300, 'A');
  // "ordc" is refused because kinds compare exactly, and ZZ is not a line. OCABCDE and OC99 cannot
  // be read, and NOK is a line without a kind. Dates in messages are written day/month/year.
  const Case cases[] = {
      {{{"SerDoc", "OC00007"}, {"TipoLinea", "ordc"}}, "Natura documento \"ordc\" non riconosciuta"},
      {{{"SerDoc", "ZZ00001"}}, "Impossibile determinare la natura documento dal ser. doc. \"ZZ00001\""},
      {{{"SerDoc", "OCABCDE"}}, "Impossibile determinare la natura documento dal ser. doc. \"OCABCDE\""},
      {{{"SerDoc", "NOK00001"}}, "Impossibile determinare la natura documento dal ser. doc. \"NOK00001\""},
      {{{"SerDoc", "OC99"}}, "Impossibile determinare la natura documento dal ser. doc. \"OC99\""},
      {{{"SerDoc", "OC00099"}}, "Documento Ser. Doc. OC00099 non trovato"},
      // Invoices are not looked up by series code; a code that cannot be read finds nothing.
      {{{"SerDoc", "FT100001"}, {"TipoLinea", "FT"}}, "Documento Ser. Doc. FT100001 non trovato"},
      {{{"SerDoc", "X'OR'1"}, {"TipoLinea", "DDT"}}, "Documento Ser. Doc. X'OR'1 non trovato"},
      {{{"Linea", "OC"}, {"NDocumento", "5"}}, "Richiesta incompleta"},
      {{{"Linea", "OC"}, {"DataDocumento", "2026-04-01"}}, "Richiesta incompleta"},
      {{{"Linea", "OC"}, {"DataDocumento", "2026-04-01"}, {"NDocumento", "55"}},
       "Documento linea OC, Data 01/04/2026, Numero 55 non trovato"},
      {{{"Linea", "NOK"}, {"DataDocumento", "2026-04-01"}, {"NDocumento", "5"}},
       "Documento linea NOK, Data 01/04/2026, Numero 5 non trovato"},
      {{{"Linea", "OC"}, {"DataDocumento", "2026-04-01"}, {"NDocumento", long_text}},
       "Documento linea OC, Data 01/04/2026, Numero " + long_text + " non trovato"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.dump());
    const json answer = Post("GetDocumento", c.request);
    EXPECT_EQ(answer["Status"], "0");
    EXPECT_EQ(answer["Messaggio"], c.message);
    EXPECT_EQ(answer["Documento"]["Righe"], json::array());
  }
}

// GetLinee with an empty Tipo lists every line alphabetically, while a given Tipo is compared
// exactly, so "ddt" finds only LOW. GetTipiDoc answers VENDITA before CONTOVISIONE, so it does not
// sort by name. Both routes answer "Nessuna linea trovata" when nothing matches, including for
// over-long text and text with quotes.
TEST_F(DocumentRoutesTest, GetLineeAndGetTipiDocListWhatTheArchiveHolds) {
  struct Case {
    const char* route;
    json request;
    json items;  // null: "Nessuna linea trovata"
  };
  const Case cases[] = {
      {"GetLinee",
       {{"Tipo", ""}},
       {{{"Nome", "DDC"}},
        {{"Nome", "DDF"}},
        {{"Nome", "FT1"}},
        {{"Nome", "LOW"}},
        {{"Nome", "NOK"}},
        {{"Nome", "OC"}},
        {{"Nome", "OF"}},
        {{"Nome", "PG"}}}},
      {"GetLinee", {{"Tipo", "DDT"}}, {{{"Nome", "DDC"}}, {{"Nome", "DDF"}}}},
      {"GetLinee", {{"Tipo", "ddt"}}, {{{"Nome", "LOW"}}}},  // as sent
      {"GetLinee", {{"Tipo", "BOLLA"}}, nullptr},
      {"GetLinee", {{"Tipo", std::string(300, 'D')}}, nullptr},
      {"GetTipiDoc",
       {{"Linea", "DDC"}},
       {{{"Nome", "VENDITA"}, {"CliFor", "C"}}, {{"Nome", "CONTOVISIONE"}, {"CliFor", "C"}}}},
      {"GetTipiDoc", {{"Linea", "DDF"}}, {{{"Nome", "RESO"}, {"CliFor", "F"}}}},
      {"GetTipiDoc", {{"Linea", "OC"}}, nullptr},
      {"GetTipiDoc", {{"Linea", "DDC' OR ''='"}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.route) + " " + c.request.dump());
    const json answer = Post(c.route, c.request);
    // A null items value marks the expected refusal, which is Status "0" with an empty array
    // rather than an HTTP error.
    if (c.items.is_null()) {
      EXPECT_EQ(answer, json({{"Status", "0"}, {"Messaggio", "Nessuna linea trovata"}, {"Items", json::array()}}));
    } else {
      EXPECT_EQ(answer, json({{"Status", "1"}, {"Messaggio", ""}, {"Items", c.items}}));
    }
  }
}

// VENDITA limits DDC to note 42, leaving out CONTOVISIONE note 44. Each item carries only Id,
// date, number, series code and name.
TEST_F(DocumentRoutesTest, GetDocumentiListsEachKindWithItsSubject) {
  const json ddt = Search({{"Generali", {{"Linea", "DDC"}, {"TipoDoc", "VENDITA"}}}});
  EXPECT_EQ(ddt, json({{"Status", "1"},
                       {"Messaggio", ""},
                       {"TotaleGeneraleDocumenti", 1},
                       {"Items",
                        {{{"Id", 42},
                          {"DataDocumento", "2026-03-11"},
                          {"NDocumento", "12"},
                          {"SerDoc", "DDC00042"},
                          {"RagSoc", "Rossi SpA"}}}}}));  // the trailing line break goes
  struct Case {
    json general;
    std::vector<std::string> numbers;
    std::string series_code;  // of the first item
    std::string subject;      // of the first item
  };
  // Delivery-note lines also name a type. OC lists order 6 even though its customer C9 is in no
  // registry, and the invoice is listed with an empty series code.
  const Case cases[] = {
      {{{"Linea", "DDF"}, {"TipoDoc", "RESO"}}, {"112/A"}, "DDF00043", "Trasporti Verdi"},
      {{{"Linea", "OF"}}, {"3"}, "OF00009", "Fornitore Uno"},
      {{{"Linea", "OC"}}, {"5", "6"}, "OC00007", "Bianchi Srl"},
      {{{"Linea", "FT1"}}, {"1/A"}, "", "Rossi SpA"},
      {{{"Linea", "FT1"}, {"TipoDoc", "FATTURA"}}, {"1/A"}, "", "Rossi SpA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.general.dump());
    const json answer = Search({{"Generali", c.general}});
    ASSERT_EQ(answer["Status"], "1") << answer;
    EXPECT_EQ(Numbers(answer), c.numbers);
    EXPECT_EQ(answer["Items"][0]["SerDoc"], c.series_code);
    EXPECT_EQ(answer["Items"][0]["RagSoc"], c.subject);
  }
}

// Range, subject and text filters combine with the line given in "Generali". When nothing matches,
// the whole answer is the fixed "Nessun documento trovato" refusal with a zero total.
TEST_F(DocumentRoutesTest, GetDocumentiFiltersByRangeSubjectAndText) {
  struct Case {
    json filter;  // besides "Generali"
    json general;
    std::vector<std::string> numbers;  // empty: "Nessun documento trovato"
  };
  const json orders = {{"Linea", "OC"}};
  const json paged = {{"Linea", "PG"}};
  const json deliveries = {{"Linea", "DDC"}, {"TipoDoc", "VENDITA"}};
  // Worked on the paged orders: days 2025-01-02 and 2025-01-03 hold i = 2 to 5, so P003 to P006.
  // "P24" alone is found inside P240 to P249 but not in P024. With a last date, "P248" becomes a
  // text lower bound, giving P248, P249 and P250.
  const Case cases[] = {
      // A lone first date is that day; with nothing on that day, that day onward.
      {{{"Range", {{"DataInizio", "2026-04-02"}}}}, orders, {"6"}},
      {{{"Range", {{"DataInizio", "2026-03-20"}}}}, orders, {"5", "6"}},
      {{{"Range", {{"DataInizio", "2026-05-01"}}}}, orders, {}},
      {{{"Range", {{"DataInizio", "2025-01-02"}, {"DataFine", "2025-01-03"}}}},
       paged,
       {"P003", "P004", "P005", "P006"}},
      {{{"Range", {{"DataFine", "2025-01-01"}}}}, paged, {"P001", "P002"}},
      // A first number alone is a part of the number; with a last date, a lower bound in text order.
      {{{"Range", {{"NumeroInizio", "12"}}}}, {{"Linea", "DDF"}, {"TipoDoc", "RESO"}}, {"112/A"}},
      {{{"Range", {{"NumeroInizio", "P24"}}}},
       paged,
       {"P240", "P241", "P242", "P243", "P244", "P245", "P246", "P247", "P248", "P249"}},
      {{{"Range", {{"NumeroInizio", "P248"}, {"DataFine", "2030-01-01"}}}}, paged, {"P248", "P249", "P250"}},
      {{{"Range", {{"NumeroInizio", "P002"}, {"NumeroFine", "P004"}, {"DataFine", "2030-01-01"}}}},
       paged,
       {"P002", "P003", "P004"}},
      {{{"Range", {{"NumeroFine", "P002"}}}}, paged, {"P001", "P002"}},
      // The subject's name contains the text in any case; an empty name still drops documents without one.
      {{{"Soggetto", {{"RagSoc", "bianchi"}}}}, orders, {"5"}},
      {{{"Soggetto", {{"RagSoc", ""}}}}, orders, {"5"}},
      {{{"Soggetto", {{"RagSoc", ""}}}}, {{"Linea", "DDC"}, {"TipoDoc", "CONTOVISIONE"}}, {}},
      {{{"Soggetto", {{"RagSoc", "uno"}}}}, {{"Linea", "OF"}}, {"3"}},
      {{{"Soggetto", {{"RagSoc", "' OR ''='"}}}}, orders, {}},
      {{{"Soggetto", {{"RagSoc", std::string(300, 'R')}}}}, orders, {}},
      // A text of a line: description, article code, the customer's article code or serial number.
      {{{"TestoContenuto", {{"Testo", "bullo"}}}}, orders, {"5"}},
      {{{"TestoContenuto", {{"Testo", "ART9"}}}}, orders, {"5"}},
      {{{"TestoContenuto", {{"Testo", "cli-77"}}}}, orders, {"5"}},
      {{{"TestoContenuto", {{"Testo", "SN-5"}}}}, orders, {"5"}},
      {{{"TestoContenuto", {{"Testo", "dado"}}}}, deliveries, {"12"}},
      {{{"TestoContenuto", {{"Testo", "nulla"}}}}, orders, {}},
      // Parts sent as null are absent.
      {{{"Range", nullptr}, {"Soggetto", nullptr}, {"TestoContenuto", nullptr}}, orders, {"5", "6"}},
  };
  for (const Case& c : cases) {
    // Each case's filter parts are merged with its "Generali" object before sending.
    json filter = c.filter;
    filter["Generali"] = c.general;
    SCOPED_TRACE(filter.dump());
    const json answer = Search(filter);
    if (c.numbers.empty()) {
      EXPECT_EQ(answer, json({{"Status", "0"},
                              {"Messaggio", "Nessun documento trovato"},
                              {"TotaleGeneraleDocumenti", 0},
                              {"Items", json::array()}}));
      continue;
    }
    EXPECT_EQ(answer["Status"], "1") << answer;
    EXPECT_EQ(Numbers(answer), c.numbers);
    // The total counts every match. Here it equals the number listed, because no case exceeds one
    // page.
    EXPECT_EQ(answer["TotaleGeneraleDocumenti"], c.numbers.size());
  }
}

// Without RowsLimit a page holds 100 documents ordered by date and then number, while the total
// still counts all 250.
TEST_F(DocumentRoutesTest, GetDocumentiPagesCountAllAndOrderAsAsked) {
  const json paged = {{"Linea", "PG"}};
  // Without RowsLimit: the first 100 by date and number.
  const json first = Search({{"Generali", paged}});
  EXPECT_EQ(first["TotaleGeneraleDocumenti"], 250);
  ASSERT_EQ(first["Items"].size(), 100u);
  EXPECT_EQ(first["Items"][0]["NDocumento"], "P001");
  EXPECT_EQ(first["Items"][99]["NDocumento"], "P100");

  struct Case {
    json rows;
    size_t count;
    std::string first_number;
    std::string last_number;
  };
  // Ordinamento 1 reverses date and number, 2 sorts by name with Bianchi first, and 3 sorts by
  // name descending with the last ID first. Skip 200 leaves 50 documents. Skip 300 gives an empty
  // page that still has Status "1" and the full total.
  const Case cases[] = {
      {{{"First", 100}, {"Skip", 200}}, 50, "P201", "P250"},
      {{{"First", 3}, {"Ordinamento", 1}}, 3, "P250", "P248"},
      {{{"First", 250}, {"Ordinamento", 2}}, 250, "P002", "P249"},  // Bianchi Srl first
      {{{"First", 2}, {"Ordinamento", 3}}, 2, "P249", "P247"},      // Rossi SpA first, last ID first
      {{{"First", 10}, {"Skip", 300}}, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows.dump());
    const json answer = Search({{"Generali", paged}, {"RowsLimit", c.rows}});
    ASSERT_EQ(answer["Status"], "1") << answer;
    EXPECT_EQ(answer["TotaleGeneraleDocumenti"], 250);
    ASSERT_EQ(answer["Items"].size(), c.count);
    // An empty page has no first or last item to compare.
    if (c.count == 0) continue;
    EXPECT_EQ(answer["Items"][0]["NDocumento"], c.first_number);
    EXPECT_EQ(answer["Items"][c.count - 1]["NDocumento"], c.last_number);
  }
  // By name: all of Bianchi Srl (even numbers), then all of Rossi SpA.
  const json by_name = Search({{"Generali", paged}, {"RowsLimit", {{"First", 250}, {"Ordinamento", 2}}}});
  // P002 is i = 1, the first order of C2. Index 125 is the first item after Bianchi's 125 orders.
  EXPECT_EQ(by_name["Items"][0]["RagSoc"], "Bianchi Srl");
  EXPECT_EQ(by_name["Items"][0]["NDocumento"], "P002");
  EXPECT_EQ(by_name["Items"][125]["RagSoc"], "Rossi SpA");
}

// NOK and LOW are lines whose kind is empty or lower case. With no "Generali" the line is empty,
// which leaves two spaces in the message. Delivery notes need a type present in TIPIDOC, while an
// unknown type on orders only matches nothing.
TEST_F(DocumentRoutesTest, GetDocumentiRefusalsSayWhy) {
  struct Case {
    json filter;
    std::string message;
  };
  // RowsLimit messages show the default of the value not sent: First 100, Skip 0.
  const Case cases[] = {
      {{{"Generali", {{"Linea", "NOK"}}}}, "Linea NOK non valida"},
      {{{"Generali", {{"Linea", "LOW"}}}}, "Linea LOW non valida"},
      {{{"Generali", {{"Linea", "ZZZ' OR ''='"}}}}, "Linea ZZZ' OR ''=' non valida"},
      {json::object(), "Linea  non valida"},
      {{{"Generali", {{"Linea", "DDC"}}}}, "Tipo doc. \"\" non trovato"},
      {{{"Generali", {{"Linea", "DDC"}, {"TipoDoc", "BOLLA"}}}}, "Tipo doc. \"BOLLA\" non trovato"},
      {{{"Generali", {{"Linea", "OC"}, {"TipoDoc", "ALTRO"}}}}, "Nessun documento trovato"},
      {{{"Generali", {{"Linea", "OC"}}}, {"RowsLimit", {{"Ordinamento", 4}}}}, "Ordinamento 4 non valido"},
      {{{"Generali", {{"Linea", "OC"}}}, {"RowsLimit", {{"Ordinamento", -1}}}}, "Ordinamento -1 non valido"},
      {{{"Generali", {{"Linea", "OC"}}}, {"RowsLimit", {{"First", -1}}}}, "RowsLimit non valido: First -1, Skip 0"},
      {{{"Generali", {{"Linea", "OC"}}}, {"RowsLimit", {{"Skip", -5}}}}, "RowsLimit non valido: First 100, Skip -5"},
      // A page is held in memory while it is answered: its size is capped.
      {{{"Generali", {{"Linea", "PG"}}}, {"RowsLimit", {{"First", 2147483647}}}},
       "RowsLimit non valido: First 2147483647 oltre il massimo di 5000 documenti per pagina"},
      {{{"Generali", {{"Linea", "PG"}}}, {"RowsLimit", {{"First", 5001}}}},
       "RowsLimit non valido: First 5001 oltre il massimo di 5000 documenti per pagina"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter.dump());
    const json answer = Search(c.filter);
    EXPECT_EQ(answer["Status"], "0");
    EXPECT_EQ(answer["Messaggio"], c.message);
    EXPECT_EQ(answer["Items"], json::array());
  }
}

// The page cap is read from ParametriVarnek.ini on each request, so editing the file takes effect
// with the server running. Set to 3, a page of 4 is refused. An empty value brings back 5000,
// under which a page of 5000 returns all 250.
TEST_F(DocumentRoutesTest, TheLargestPageIsASettingReadByEachRequest) {
  const std::string settings = company_->Server().File("ParametriVarnek.ini");
  const auto page_of = [](int rows) { return json{{"Generali", {{"Linea", "PG"}}}, {"RowsLimit", {{"First", rows}}}}; };
  IniFile::WriteValueToFile(settings, "CONFIG", "MaxRigheDocumenti", "3");
  EXPECT_EQ(Search(page_of(3))["Items"].size(), 3u);
  EXPECT_EQ(Search(page_of(4))["Messaggio"],
            "RowsLimit non valido: First 4 oltre il massimo di 3 documenti per pagina");
  // Clearing the value matters because the server is shared, and the refusal cases elsewhere in
  // the suite expect the 5000 cap.
  IniFile::WriteValueToFile(settings, "CONFIG", "MaxRigheDocumenti", "");
  EXPECT_EQ(Search(page_of(5000))["Items"].size(), 250u);
}

// User 2 lacks the archive parameter and user 99 does not exist. rfind from position 0 only checks
// that the message starts with the expected text.
TEST_F(DocumentRoutesTest, SetUpFailuresAndMalformedBodiesAreAnsweredAndTheServerGoesOn) {
  for (const char* route : {"GetDocumento", "GetLinee", "GetTipiDoc", "GetDocumenti"}) {
    SCOPED_TRACE(route);
    const json answer = Post(route, json::object(), 2);
    EXPECT_EQ(answer["Status"], "0");
    EXPECT_EQ(answer["Messaggio"], "Parametro \"Archivio\" non trovato o non valorizzato nel PardoIni dell'utente");
    EXPECT_EQ(Post(route, json::object(), 99)["Messaggio"].get<std::string>().rfind("Utente 99 non trovato", 0), 0u);
  }
  // Values of the wrong JSON kind or an unreadable date get HTTP 400 instead of a Status "0"
  // answer. Bodies containing "Filtro" are sent to GetDocumenti, the others to GetDocumento.
  for (const char* body : {R"({"Filtro":{"RowsLimit":{"First":"dieci"}}})", R"({"Filtro":[1]})",
                           R"({"Filtro":{"Range":{"DataInizio":"ieri"}}})", R"({"SerDoc":7})"}) {
    SCOPED_TRACE(body);
    const std::string route = std::string(body).find("Filtro") != std::string::npos ? "GetDocumenti" : "GetDocumento";
    EXPECT_EQ(company_->Server().Post("/Dorani/" + route, body).status, 400);
  }
  // A normal request still succeeds after the rejected ones, so the server kept answering.
  EXPECT_EQ(Post("GetDocumento", {{"SerDoc", "OC00007"}})["Status"], "1");
}

}  // namespace
}  // namespace varnek::documents
