// "/QimInventari" in process: locations and sessions, plain and GS1 readings, customer codes,
// corrections and the raw counting rows.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "common/DateTime.h"
#include "db/SqlScript.h"
#include "support/CompanyServer.h"

namespace varnek::warehouse {
namespace {

using nlohmann::json;
using test::CompanyServer;
using Rows = std::vector<std::vector<std::string>>;

// Group separator byte of GS1 codes; it closes a variable-length field, such as the AI 30
// quantity, so that the next AI (here 10, the lot) can be read.
const std::string kGs = "\x1d";
// Carton EAN of customer code ZQCART; tests take its first 13 digits plus another last digit to
// build a GTIN that no customer code holds yet.
const std::string kCartonEan = "08001234567890";
// Kit EAN of customer code ZQKIT, used the same way to build GTINs that are not tied to any
// customer code.
const std::string kKitEan = "08009999999999";

// Gives today's date as DD/MM/YYYY, the form that InputLocation puts in front of the number of a
// location's daily session.
std::string Today() {
  int year, month, day, hour, minute, second, millisecond;
  DateTime::Now().ToParts(year, month, day, hour, minute, second, millisecond);
  return fmt::format("{:02}/{:02}/{:04}", day, month, year);
}

class StockCountRoutesTest : public testing::Test {
 protected:
  // Runs once for the whole suite, so every test shares one server and archive; each test counts
  // on its own location, so sessions and totals do not mix between tests.
  static void SetUpTestSuite() {
    company_ = std::make_unique<CompanyServer>();
    company_->AddUser(1, "magazzino", "");
    // User 2 is the one whose requests are answered with the missing "Archivio" message in the
    // set-up failure test; user 1 does all the counting.
    company_->AddUser(2, "senzarchivio", "", false);
    // Button INV selects plain counting and SPEED selects GS1 counting; Article and Gs1Article
    // choose between them through ControlloCodice.
    company_->AddControl(1, "INV", "QIMINVENTARI", "");
    company_->AddControl(1, "SPEED", "qimInventariSpeed", "");  // the function type is compared upper-cased
    // Ten locations, each described as "Scaffale " plus its code with D4 as fourth description,
    // which the first test expects in the reply.
    for (const char* code : {"A01", "A02", "A03", "A04", "B01", "B02", "B03", "B04", "B05", "B06"})
      company_->ExecArchive(
          "INSERT INTO QIMLOCATION (CODICE, DESCRIZIONE, DESCRIZIONE2, DESCRIZIONE3, DESCRIZIONE4) "
          "VALUES (:C, 'Scaffale ' || :C, 'D2', 'D3', 'D4')",
          {{"C", std::string(code)}});
    // ZQCART has a carton EAN, "SHORT" in the kit column (not a 14-character EAN, so it is
    // answered as an empty kit code), and units 12, which become the "3012" quantity field of its
    // composed code.
    company_->ExecArchive(
        "INSERT INTO QIMDATI1 (ID, DESCRIZIONE1, DESCRIZIONE2, DESCRIZIONE3, DESCRIZIONE4) VALUES "
        "(-1, 'ZQCART', :CARTON, 'SHORT', '12')",
        {{"CARTON", kCartonEan}});
    // ZQKIT has no carton EAN and a kit EAN; its units "x" are counted as 1, giving "301" in its
    // composed code.
    company_->ExecArchive(
        "INSERT INTO QIMDATI1 (ID, DESCRIZIONE1, DESCRIZIONE2, DESCRIZIONE3, DESCRIZIONE4) VALUES "
        "(-2, 'ZQKIT', NULL, :KIT, 'x')",
        {{"KIT", kKitEan}});
    // ZQBAD's carton EAN "123" is too short, so scanning ZQBAD is refused.
    company_->ExecArchive("INSERT INTO QIMDATI1 (ID, DESCRIZIONE1, DESCRIZIONE2) VALUES (-3, 'ZQBAD', '123')");
    // ZQFILL has a kit EAN but no carton EAN, so tying a GTIN to it as CARTONE fills the empty
    // column.
    company_->ExecArchive(
        "INSERT INTO QIMDATI1 (ID, DESCRIZIONE1, DESCRIZIONE3) VALUES (-4, 'ZQFILL', '08007777777777')");
    // Second transcoding table: barcode ALTRO1 stands for article ART-X with customer code ZQX.
    company_->ExecArchive(
        "INSERT INTO QIMDATI2 (ID, DESCRIZIONE1, DESCRIZIONE2, DESCRIZIONE3) VALUES (-1, 'ALTRO1', 'ART-X', 'ZQX')");
    // A customer code whose recording the archive refuses with a text holding format characters.
    company_->ExecArchive("CREATE EXCEPTION E_CODICE 'codice 100%s %d rifiutato'");
    // Refuses any customer code starting with RIFIUTA, raising the exception whose text holds '%'
    // characters; the tying test checks that this text reaches the reply unchanged.
    company_->ExecArchive(
        "CREATE TRIGGER QIMDATI1_RIFIUTA FOR QIMDATI1 BEFORE INSERT OR UPDATE AS BEGIN "
        "IF (NEW.DESCRIZIONE1 STARTING WITH 'RIFIUTA') THEN EXCEPTION E_CODICE; END");
    // Started after all fixtures are written, so the first request already finds them.
    company_->Server().Start();
  }
  static void TearDownTestSuite() { company_.reset(); }

  // Adds user and company to every body. Every route is expected to answer HTTP 200 even when it
  // refuses; the outcome is in Status ("" or "1" done, "0" error, "2" warning, negative codes for
  // raw rows) and Messaggio.
  static json Post(const std::string& route, json body, int user = 1) {
    body["UtenteId"] = user;
    body["Ditta"] = CompanyServer::kCompany;
    test::HttpReply reply = company_->Server().Post("/QimInventari/" + route, body.dump());
    EXPECT_EQ(reply.status, 200) << route << ": " << reply.body;
    return reply.Json();
  }

  // Opens today's session of the location and returns its number.
  static int Session(const std::string& location) {
    // Calling it again for the same location on the same day returns the same session number
    // instead of opening another.
    return Post("InputLocation", {{"Barcode", location}, {"Certificato", "CERT"}})["IdSessione"].get<int>();
  }

  static json Article(const std::string& location, int session, const std::string& barcode, int quantity,
                      json extra = json::object(), const std::string& button = "INV") {
    // Default fields of a reading; extra is merged last with update, so a test can override them
    // or add IntegraZQ, TipoProdotto or ForzaInput.
    json body = {{"ControlloCodice", button},  {"Location", location}, {"IdSessione", session},
                 {"DescrizioneSessione", "S"}, {"Certificato", "C"},   {"Barcode", barcode},
                 {"Quantita", quantity}};
    body.update(extra);
    return Post("InputArticolo", body);
  }

  static json Gs1Article(const std::string& location, int session, const std::string& barcode, int quantity,
                         json extra = json::object()) {
    // The same reading under the SPEED button, which reads the barcode as a GS1 code or a customer
    // code.
    return Article(location, session, barcode, quantity, extra, "SPEED");
  }

  // Skips the row that opens a session, which has no article, and orders by ID so rows come back
  // in the order the readings were made.
  static Rows Readings(int session) {
    return company_->Rows(
        "SELECT ARTICOLO, ARTICOLO2, ARTICOLO3, QUANTITA FROM QIMINVENTARI WHERE IDSESSIONE = :S AND "
        "ARTICOLO IS NOT NULL ORDER BY ID",
        {{"S", int64_t{session}}});
  }

  static inline std::unique_ptr<CompanyServer> company_;
};

TEST_F(StockCountRoutesTest, ALocationScanOpensTheDaysSessionOnceAndAnswersTheLocation) {
  const json first = Post("InputLocation", {{"Barcode", "A01"}, {"Certificato", "CERT-1"}});
  EXPECT_EQ(first["Status"], "");
  EXPECT_EQ(first["CodiceLocation"], "A01");
  EXPECT_EQ(first["DescrizioneLocation"], "Scaffale A01");
  EXPECT_EQ(first["Descrizione4Location"], "D4");
  // The first session of the day for a location gets the suffix 001 after the date.
  EXPECT_EQ(first["DescrizioneSessione"], Today() + " 001");
  const int session = first["IdSessione"].get<int>();
  EXPECT_GT(session, 0);
  // A second scan without a certificate gets the same session and writes no new row, as the single
  // row checked below shows.
  EXPECT_EQ(Post("InputLocation", {{"Barcode", "A01"}})["IdSessione"], session);
  // The row that opens a session holds location, operator, certificate and description, with no
  // article or quantity.
  EXPECT_EQ(company_->Rows(
                "SELECT LOCATION, OPERATORE, CERTIFICATO, DESCRIZIONESESSIONE, ARTICOLO, QUANTITA, "
                "IIF(CAST(DATAORA AS DATE) = CURRENT_DATE, 'oggi', 'altro') FROM QIMINVENTARI WHERE IDSESSIONE = :S",
                {{"S", int64_t{session}}}),
            (Rows{{"A01", "1", "CERT-1", Today() + " 001", "", "", "oggi"}}));

  // The apostrophe in the unknown code comes back unchanged in the message, and the lookup simply
  // finds nothing.
  const json unknown = Post("InputLocation", {{"Barcode", "NOPE'1"}});
  EXPECT_EQ(unknown["Status"], "0");
  EXPECT_EQ(unknown["Messaggio"], "Location NOPE'1 non trovata");
}

TEST_F(StockCountRoutesTest, ANamedSessionIsOpenedOnceAndBecomesTheLocationsNewest) {
  const int day_session = Session("A02");
  // ModifySessione opens a session with the given description for the location.
  const json named = Post("ModifySessione", {{"CodiceLocation", "A02"}, {"DescrizioneSessione", "SECONDO GIRO"}});
  EXPECT_EQ(named["Status"], "");
  EXPECT_EQ(named["DescrizioneSessione"], "SECONDO GIRO");
  const int named_session = named["IdSessione"].get<int>();
  // The named session is opened after the daily one, so its number is larger.
  EXPECT_GT(named_session, day_session);
  EXPECT_EQ(Post("ModifySessione", {{"CodiceLocation", "A02"}, {"DescrizioneSessione", "SECONDO GIRO"}})["IdSessione"],
            named_session);
  // Scanning the location afterwards returns the named session, the newest one of that location.
  EXPECT_EQ(Session("A02"), named_session);
  // A description longer than its column is kept as stored and still finds its session.
  const std::string long_name(30, 'L');
  const json cut = Post("ModifySessione", {{"CodiceLocation", "A02"}, {"DescrizioneSessione", long_name}});
  // The description column keeps 20 characters: 30 L's come back as 20, and the repeated call with
  // the full 30 finds the same session, so the lookup matches what was stored.
  EXPECT_EQ(cut["DescrizioneSessione"], std::string(20, 'L'));
  EXPECT_EQ(Post("ModifySessione", {{"CodiceLocation", "A02"}, {"DescrizioneSessione", long_name}})["IdSessione"],
            cut["IdSessione"]);
}

TEST_F(StockCountRoutesTest, PlainReadingsAddUpAndADecrementMayNotGoBelowZero) {
  const int session = Session("A03");
  // A zero reading of an article never read in this session is refused with Status "0".
  const json none = Article("A03", session, "ART1", 0);
  EXPECT_EQ(none["Status"], "0");
  EXPECT_EQ(none["Messaggio"], "Nessuna quantità rilevata per l'articolo ART1 durante questa sessione");

  const json first = Article("A03", session, "ART1", 2);
  EXPECT_EQ(first["Status"], "");
  EXPECT_GT(first["Id"].get<int>(), 0);
  EXPECT_EQ(first["Articolo"], "ART1");
  EXPECT_EQ(first["Barcode"], "ART1");
  EXPECT_EQ(first["Quantita"], 2);
  // Quantita is the article's own total and QtaColli the session's total over all articles: after
  // ART2 is read 5 times, 2 + 5 = 7.
  EXPECT_EQ(first["QtaColli"], 2);
  EXPECT_EQ(Article("A03", session, "ART2", 5)["QtaColli"], 7);

  // ART1's total is 2, and -3 would take it to -1, so it is refused; the message cites the total 2
  // and the decrement 3.
  const json too_many = Article("A03", session, "ART1", -3);
  EXPECT_EQ(too_many["Status"], "0");
  EXPECT_EQ(too_many["Messaggio"],
            "Durante questa sessione è stata rilevata la quantità 2 per l'articolo ART1. Il decremento di 3 unità non "
            "è ammesso");
  // -2 brings ART1 to exactly 0, which is allowed; every reading, negative ones too, is its own
  // row.
  const json back = Article("A03", session, "ART1", -2);
  EXPECT_EQ(back["Quantita"], 0);
  EXPECT_EQ(back["QtaColli"], 5);
  EXPECT_EQ(Readings(session), (Rows{{"ART1", "", "", "2"}, {"ART2", "", "", "5"}, {"ART1", "", "", "-2"}}));

  // Under a GS1 button, "ForzaInput" counts in the plain manner.
  EXPECT_EQ(Gs1Article("A03", session, "ART2", 1, {{"ForzaInput", true}})["Quantita"], 6);

  // An unknown button code is refused with a message naming the control table and the code.
  const json no_button = Article("A03", session, "ART1", 1, json::object(), "NESSUNO");
  EXPECT_EQ(no_button["Status"], "0");
  EXPECT_EQ(no_button["Messaggio"],
            "VARNEKCONTROL.CONTROLLOCODICE NESSUNO non trovato in archivio (codice situazione 1)");
}

TEST_F(StockCountRoutesTest, ACorrectionChecksTheArticlesNewTotal) {
  const int session = Session("A04");
  const int positive = Article("A04", session, "ART1", 5)["Id"].get<int>();
  // Totals: 5 - 2 = 3.
  const int negative = Article("A04", session, "ART1", -2)["Id"].get<int>();  // total 3

  // A positive reading corrected to a large negative would take the total below zero.
  const json refused = Post("ModifyQuantita", {{"Id", positive}, {"Quantita", -10}});
  // Without the corrected reading the total is -2; -2 + (-10) = -12 is below zero, so it is
  // refused and the message cites -2 and a decrement of 10.
  EXPECT_EQ(refused["Status"], "0");
  EXPECT_EQ(refused["Messaggio"],
            "Durante questa sessione è stata rilevata la quantità -2 per l'articolo ART1. Il decremento di 10 unità "
            "non è ammesso");
  // A negative reading raised to a positive value is always possible.
  const json raised = Post("ModifyQuantita", {{"Id", negative}, {"Quantita", 4}});
  // 5 + 4 = 9; QtaZQ is 0 because plain readings carry no customer code.
  EXPECT_EQ(raised["Status"], "");
  EXPECT_EQ(raised["Quantita"], 9);
  EXPECT_EQ(raised["QtaColli"], 9);
  EXPECT_EQ(raised["QtaZQ"], 0);
  // -4 + 4 = 0 is allowed; corrections overwrite the reading's own row instead of adding one, as
  // the two rows below show.
  const json lowered = Post("ModifyQuantita", {{"Id", positive}, {"Quantita", -4}});
  EXPECT_EQ(lowered["Quantita"], 0);
  EXPECT_EQ(Readings(session), (Rows{{"ART1", "", "", "-4"}, {"ART1", "", "", "4"}}));

  // An ID that holds no reading is answered with Status "0".
  const json missing = Post("ModifyQuantita", {{"Id", 999999}, {"Quantita", 1}});
  EXPECT_EQ(missing["Status"], "0");
  EXPECT_EQ(missing["Messaggio"], "Rilevazione ID 999999 non trovata");
}

TEST_F(StockCountRoutesTest, AGs1CodeWithoutCustomerCodeAsksForOneAndTheAnswerTiesIt) {
  const int session = Session("B01");
  // The GTIN is the kit EAN's first 13 digits plus "1", so no customer code holds it; then AI 17,
  // AI 30 quantity 12 closed by the separator, and AI 10 lot L1.
  const std::string code = "01" + kKitEan.substr(0, 13) + "1" + "17311226" + "3012" + kGs + "10L1";
  // The reply asks for a customer code (RichiediZQ) and stores no reading.
  const json asked = Gs1Article("B01", session, code, 1);
  EXPECT_EQ(asked["Status"], "");
  EXPECT_EQ(asked["RichiediZQ"], true);
  EXPECT_EQ(asked["Barcode"], code);
  EXPECT_EQ(asked["Articolo"], "");
  EXPECT_EQ(asked["Quantita"], 0);
  EXPECT_EQ(Readings(session), Rows{});

  // A negative scan of an untied code is refused, because a code cannot be tied during a DEL scan.
  const json on_del = Gs1Article("B01", session, code, -1);
  EXPECT_EQ(on_del["Status"], "0");
  EXPECT_EQ(on_del["Messaggio"],
            "Per questo barcode " + code +
                " non è stato riconosciuto il codice ZQ. E' possibile fare l'integrazione, ma non è ammesso farlo "
                "durante una scansione \"DEL\"");

  // IntegraZQ with kind CARTONE adds customer code ZQNEW holding the GTIN as carton EAN, and the
  // reading is stored under the scanned code.
  const json tied = Gs1Article("B01", session, code, 3, {{"IntegraZQ", "ZQNEW"}, {"TipoProdotto", "CARTONE"}});
  EXPECT_EQ(tied["Status"], "");
  EXPECT_EQ(tied["GTIN_ZQ"], "ZQNEW");
  EXPECT_EQ(tied["CodiceZQ"], "ZQNEW");
  EXPECT_EQ(tied["Articolo"], code);
  EXPECT_EQ(tied["Quantita"], 3);
  EXPECT_EQ(tied["QtaZQ"], 3);
  // The new row holds the GTIN in the carton column and leaves the kit column empty.
  EXPECT_EQ(company_->Rows("SELECT DESCRIZIONE2, DESCRIZIONE3 FROM QIMDATI1 WHERE DESCRIZIONE1 = 'ZQNEW'"),
            (Rows{{kKitEan.substr(0, 13) + "1", ""}}));

  // The next scan of the code finds its customer code through the carton EAN.
  const json again = Gs1Article("B01", session, code, 2);
  EXPECT_EQ(again["GTIN_ZQ"], "ZQNEW");
  // The article total grows from 3 to 5.
  EXPECT_EQ(again["Quantita"], 5);
  EXPECT_EQ(again["QtaZQ"], 5);
  EXPECT_EQ(Readings(session), (Rows{{code, code, "ZQNEW", "3"}, {code, code, "ZQNEW", "2"}}));
}

TEST_F(StockCountRoutesTest, TyingACustomerCodeRefusesWhatItCannotTie) {
  const int session = Session("B02");
  // GTIN built from the carton EAN's first 13 digits plus "7", so it differs from ZQCART's EAN;
  // "305" is the quantity field.
  const std::string code = "01" + kCartonEan.substr(0, 13) + "7" + "17311226" + "305" + kGs + "10L1";
  struct Case {
    std::string customer_code, kind, barcode, message;
  } cases[] = {
      {"ZQCART", "CARTONE", code,
       "Integrazione non ammessa: il codice ZQ \"ZQCART\" risulta già associato all'EAN cartone \"" + kCartonEan +
           "\""},
      {"ZQKIT", "KIT", code,
       "Integrazione non ammessa: il codice ZQ \"ZQKIT\" risulta già associato all'EAN kit \"" + kKitEan + "\""},
      {"ZQNUOVO", "SCATOLA", code, "Tipo prodotto \"SCATOLA\" non riconosciuto"},
      {"ZQNUOVO", "KIT", "01" + kCartonEan + "1731122610L1",
       "Fallita intregrazione codice ZQ \"ZQNUOVO\": GTIN 01" + kCartonEan + "1731122610L1 non riconosciuto"},
      // The archive's own message keeps its '%' characters: the code is put into the text first.
      {"RIFIUTA%d", "KIT", code, ""},
  };
  // Each case is refused with Status "0" and stores no reading, as the final Readings shows only
  // the ZQFILL row.
  for (const Case& c : cases) {
    const json answer =
        Gs1Article("B02", session, c.barcode, 1, {{"IntegraZQ", c.customer_code}, {"TipoProdotto", c.kind}});
    EXPECT_EQ(answer["Status"], "0") << c.customer_code;
    const std::string message = answer["Messaggio"].get<std::string>();
    if (!c.message.empty()) {
      EXPECT_EQ(message, c.message);
    } else {
      // The service writes this prefix with the code in it; the archive's own text follows it.
      const std::string prefix = "Fallita integrazione codice ZQ \"RIFIUTA%d\" (inserimento nuova codifica)\r\n";
      EXPECT_EQ(message.substr(0, prefix.size()), prefix) << message;
      EXPECT_NE(message.find("codice 100%s %d rifiutato"), std::string::npos) << message;
    }
  }
  // Tying to a known code with an empty EAN of that kind fills it.
  const json filled = Gs1Article("B02", session, code, 1, {{"IntegraZQ", "ZQFILL"}, {"TipoProdotto", "CARTONE"}});
  // ZQFILL had no carton EAN, so the GTIN is written into that column.
  EXPECT_EQ(filled["Status"], "");
  EXPECT_EQ(company_->Rows("SELECT DESCRIZIONE2 FROM QIMDATI1 WHERE DESCRIZIONE1 = 'ZQFILL'"),
            (Rows{{kCartonEan.substr(0, 13) + "7"}}));
  EXPECT_EQ(Readings(session), (Rows{{code, code, "ZQFILL", "1"}}));
}

TEST_F(StockCountRoutesTest, ACustomerCodeScannedItselfIsCountedAsItsComposedCode) {
  const int session = Session("B03");
  // Scanning a customer code with a kind composes a GS1 code from the EAN of that kind;
  // GTINEditing marks the code as editable.
  const json carton = Gs1Article("B03", session, "ZQCART", 2, {{"TipoProdotto", "CARTONE"}});
  // 01 plus the carton EAN, the fixed "17090999" date field, "30" plus units 12, and lot field
  // "10000000".
  const std::string article = "01" + kCartonEan +
                              "17090999"
                              "3012"
                              "10000000";
  EXPECT_EQ(carton["Status"], "");
  EXPECT_EQ(carton["Articolo"], article);
  EXPECT_EQ(carton["GTINEditing"], true);
  EXPECT_EQ(carton["TipoProdotto"], "CARTONE");
  EXPECT_EQ(carton["CodiceCartone"], kCartonEan);
  EXPECT_EQ(carton["CodiceKit"], "");  // "SHORT" is no EAN
  EXPECT_EQ(carton["CodiceZQ"], "ZQCART");
  EXPECT_EQ(carton["Quantita"], 2);

  // The kit's units "x" count as 1, so the quantity field is "301".
  const json kit = Gs1Article("B03", session, "ZQKIT", 1, {{"TipoProdotto", "KIT"}});
  EXPECT_EQ(kit["Articolo"], "01" + kKitEan +
                                 "17090999"
                                 "301"
                                 "10000000");  // units "x" count as 1
  EXPECT_EQ(kit["CodiceKit"], kKitEan);

  struct Case {
    std::string code, kind, message;
  } refusals[] = {
      {"ZQKIT", "CARTONE", "Il codice ZQ ZQKIT è transcodificato ma non ha un codice cartone di riferimento"},
      {"ZQBAD", "CARTONE",
       "Il codice ZQ ZQBAD letto fa riferimento all'EAN 123 che non è valido (14 caratteri attesi)"},
      {"ZQBAD", "", "Il codice ZQ ZQBAD letto fa riferimento all'EAN  che non è valido (14 caratteri attesi)"},
  };
  // ZQKIT as CARTONE has no carton EAN; ZQBAD's "123" is not 14 characters; with no kind the
  // reported EAN is empty.
  for (const Case& c : refusals) {
    const json answer = Gs1Article("B03", session, c.code, 1, {{"TipoProdotto", c.kind}});
    EXPECT_EQ(answer["Status"], "0");
    EXPECT_EQ(answer["Messaggio"], c.message);
  }

  // Other barcodes go through the second transcoding table; unknown ones are a warning.
  const json other = Gs1Article("B03", session, "ALTRO1", 4);
  // ALTRO1 is found in the second transcoding table and counted as ART-X with customer code ZQX.
  EXPECT_EQ(other["Articolo"], "ART-X");
  EXPECT_EQ(other["CodiceZQ"], "ZQX");
  EXPECT_EQ(other["QtaZQ"], 4);
  // An unknown barcode is only a warning, Status "2", and stores no reading, as the three rows
  // below show.
  const json unknown = Gs1Article("B03", session, "MAIVISTO", 4);
  EXPECT_EQ(unknown["Status"], "2");
  EXPECT_EQ(unknown["Messaggio"], "Barcode MAIVISTO non riconosciuto");
  EXPECT_EQ(Readings(session), (Rows{{article, "ZQCART", "ZQCART", "2"},
                                     {"01" + kKitEan +
                                          "17090999"
                                          "301"
                                          "10000000",
                                      "ZQKIT", "ZQKIT", "1"},
                                     {"ART-X", "ALTRO1", "ZQX", "4"}}));
}

TEST_F(StockCountRoutesTest, ACountingCodeIsReadApartAndRebuiltFromItsParts) {
  const int session = Session("B04");
  // GetGTIN splits a reading's stored code into EAN, expiry, quantity field and lot.
  const int id = Gs1Article("B04", session, "ZQCART", 3, {{"TipoProdotto", "CARTONE"}})["Id"].get<int>();
  const json read = Post("GetGTIN", {{"Id", id}});
  // This route answers "1" when done, not "".
  EXPECT_EQ(read["Status"], "1");
  EXPECT_EQ(read["Data"]["Codice"], "01" + kCartonEan +
                                        "17090999"
                                        "3012"
                                        "10000000");
  EXPECT_EQ(read["Data"]["EAN"], kCartonEan);
  // Only the date part is compared, since a time follows it.
  EXPECT_EQ(read["Data"]["DataScadenza"].get<std::string>().substr(0, 10), "2999-09-09");
  // Qty 12 comes from the "3012" field and Lotto from "10000000".
  EXPECT_EQ(read["Data"]["Qty"], 12);
  EXPECT_EQ(read["Data"]["Lotto"], "000000");

  json parts = read["Data"];
  parts["Lotto"] = "LOTTO9";
  parts["DataScadenza"] = "2027-03-01T00:00:00.000";
  // ModifyGTIN rebuilds the code from the changed parts and moves the reading to it.
  const json changed = Post("ModifyGTIN", {{"Id", id}, {"Data", parts}});
  // 2027-03-01 is written "17010327", day, month and year, and the lot becomes "10LOTTO9".
  const std::string article = "01" + kCartonEan +
                              "17010327"
                              "3012"
                              "10LOTTO9";
  EXPECT_EQ(changed["Status"], "");
  EXPECT_EQ(changed["Articolo"], article);
  // The new code's total is 3, the quantity of the moved reading.
  EXPECT_EQ(changed["Quantita"], 3);
  // The same code again: the reading is already part of its article's total.
  EXPECT_EQ(Post("ModifyGTIN", {{"Id", id}, {"Data", parts}})["Quantita"], 3);
  EXPECT_EQ(Readings(session), (Rows{{article, "ZQCART", "ZQCART", "3"}}));

  // This code has no separator after its fields and cannot be parsed, so GetGTIN answers Status
  // "0".
  const int plain = Article("B04", session, "01" + kCartonEan + "1731122610L1", 1)["Id"].get<int>();
  const json unreadable = Post("GetGTIN", {{"Id", plain}});
  EXPECT_EQ(unreadable["Status"], "0");
  EXPECT_EQ(unreadable["Messaggio"], "Parsing non riuscito del codice GTIN 01" + kCartonEan + "1731122610L1");
  EXPECT_EQ(Post("GetGTIN", {{"Id", 999999}})["Messaggio"], "Rilevazione ID 999999 non trovata");
}

TEST_F(StockCountRoutesTest, ANegativeReadingMovedToAnotherCodeNeedsItsQuantityThere) {
  const int session = Session("B05");
  const std::string code = "01" + kCartonEan +
                           "17311226"
                           "305"
                           "10L1";
  // 5 and then -2 are read under lot L1.
  Article("B05", session, code, 5);
  const int negative = Article("B05", session, code, -2)["Id"].get<int>();
  const json parts = {{"EAN", kCartonEan}, {"DataScadenza", "2026-12-31"}, {"Qty", 5}, {"Lotto", "L2"}};
  // Moving the -2 reading to lot L2 is refused, because L2 has no quantity in this session.
  const json refused = Post("ModifyGTIN", {{"Id", negative}, {"Data", parts}});
  EXPECT_EQ(refused["Status"], "0");
  EXPECT_EQ(refused["Messaggio"], "Nessuna quantità rilevata per il GTIN 01" + kCartonEan +
                                      "17311226"
                                      "305"
                                      "10L2 durante questa sessione");
}

TEST_F(StockCountRoutesTest, RawRowsAreInsertedWithTheirSessionAndDeletedByAllTheirCodes) {
  // Codes of a raw row: CodiceArticolo goes to ARTICOLO, CodiceCartone to ARTICOLO2, CodicePallet
  // to ARTICOLO3, Seriale to ARTICOLO4.
  const json row = {{"Ubicazione", "U'1"},    {"CodicePallet", "P1"}, {"CodiceCartone", "C1"},
                    {"CodiceArticolo", "A1"}, {"Seriale", "S1"},      {"Quantita", 4}};
  json insert = row;
  // IdSessione 0 asks for a new session; its number comes back in Messaggio.
  insert["IdSessione"] = 0;
  const json inserted = Post("InserisciSpeed2", insert);
  EXPECT_EQ(inserted["Status"], "1");
  const std::string session = inserted["Messaggio"].get<std::string>();
  EXPECT_GT(std::stoi(session), 0);
  insert["IdSessione"] = std::stoi(session);
  // Passing that number adds to the same session, which ends up holding two identical rows.
  EXPECT_EQ(Post("InserisciSpeed2", insert)["Messaggio"], session);
  EXPECT_EQ(company_->Rows("SELECT LOCATION, ARTICOLO, ARTICOLO2, ARTICOLO3, ARTICOLO4, QUANTITA, OPERATORE FROM "
                           "QIMINVENTARI WHERE IDSESSIONE = :S",
                           {{"S", session}}),
            (Rows(2, {"U'1", "A1", "C1", "P1", "S1", "4", "1"})));

  json remove = row;
  // Modalita 3 deletes the rows matching all the codes; both identical rows go, so the count at
  // the end is 0.
  remove["Modalita"] = 3;
  remove["IdSessione"] = std::stoi(session);
  EXPECT_EQ(Post("InserisciSpeed2", remove)["Status"], "1");
  // Nothing is left to delete, so the answer is "-3".
  const json nothing = Post("InserisciSpeed2", remove);
  EXPECT_EQ(nothing["Status"], "-3");
  EXPECT_EQ(nothing["Messaggio"], "Nessun record trovato da eliminare");
  // A serial longer than its column matches no row on delete ("-3"), and the insert using it fails
  // with "-2".
  remove["Seriale"] = std::string(300, 'S');
  EXPECT_EQ(Post("InserisciSpeed2", remove)["Status"], "-3");
  insert["Seriale"] = std::string(300, 'S');
  EXPECT_EQ(Post("InserisciSpeed2", insert)["Status"], "-2");
  EXPECT_EQ(company_->Rows("SELECT COUNT(*) FROM QIMINVENTARI WHERE IDSESSIONE = :S", {{"S", session}}), (Rows{{"0"}}));
}

TEST_F(StockCountRoutesTest, ExtremeValuesAreCountedOrRefusedWithoutHarm) {
  const int session = Session("B06");
  // Two readings of the largest int make a total beyond 32 bits, so the total is read as a 64-bit
  // value.
  constexpr int kMax = 2147483647;
  Article("B06", session, "GRANDE", kMax);
  EXPECT_EQ(Article("B06", session, "GRANDE", kMax)["Quantita"], int64_t{kMax} * 2);
  // The lowest int on an article never read is refused as any negative first reading is.
  const json lowest = Article("B06", session, "NUOVO", -kMax - 1);
  EXPECT_EQ(lowest["Status"], "0");
  EXPECT_EQ(lowest["Messaggio"], "Nessuna quantità rilevata per l'articolo NUOVO durante questa sessione");

  // Texts longer than their columns are stored cut, and the totals follow what is stored.
  const std::string long_barcode(5000, '7');
  // The 5000-character barcode is stored cut, and the second reading adds to the same cut code: 2
  // + 1 = 3.
  EXPECT_EQ(Article("B06", session, long_barcode, 2)["Quantita"], 2);
  EXPECT_EQ(Article("B06", session, long_barcode, 1)["Quantita"], 3);
  // A GS1 code of separators and odd characters is not recognized and gives the warning Status
  // "2".
  const json odd = Gs1Article("B06", session, "01" + std::string(3000, kGs[0]) + "\u00e8'--", 1);
  EXPECT_EQ(odd["Status"], "2");
  const int id = Article("B06", session, "DA_CAMBIARE", 1)["Id"].get<int>();
  // Qty is a field of the code, not the reading's quantity, so the total stays 1; the rebuilt code
  // is stored cut to 64 characters.
  const json long_gtin =
      Post("ModifyGTIN", {{"Id", id}, {"Data", {{"EAN", std::string(500, '8')}, {"Qty", -kMax - 1}}}});
  EXPECT_EQ(long_gtin["Status"], "");
  EXPECT_EQ(long_gtin["Quantita"], 1);
  EXPECT_EQ(company_->Rows("SELECT CHAR_LENGTH(ARTICOLO) FROM QIMINVENTARI WHERE ID = :ID", {{"ID", int64_t{id}}}),
            (Rows{{"64"}}));
}

TEST_F(StockCountRoutesTest, SetUpFailuresAnswerStatusZeroWithTheirMessage) {
  for (const char* route : {"InputLocation", "ModifySessione", "InputArticolo", "ModifyQuantita", "GetGTIN",
                            "ModifyGTIN", "InserisciSpeed2"}) {
    // User 2 is refused on every route for the missing archive setting.
    const json no_archive = Post(route, json::object(), 2);
    EXPECT_EQ(no_archive["Status"], "0") << route;
    EXPECT_EQ(no_archive["Messaggio"], "Parametro \"Archivio\" non trovato o non valorizzato nel PardoIni dell'utente")
        << route;
    // User 77 does not exist; every route answers Status "0", and the message names the user.
    const json unknown_user = Post(route, json::object(), 77);
    EXPECT_EQ(unknown_user["Status"], "0") << route;
  }
  EXPECT_EQ(Post("InputLocation", json::object(), 77)["Messaggio"].get<std::string>().substr(0, 9), "Utente 77");
}

// The demo archive holds a customer code of its own (ZQ100, id 1): tying a new code must add a row beside it, and
// ZQ100 must still be known afterwards.
TEST(StockCountDemoTest, TyingANewCustomerCodeKeepsTheDemosOwn) {
  CompanyServer company;
  {
    // The connection lives only in this block, so it is gone before the server starts.
    db::Database archive{test::TestConnector()};
    archive.Connect(company.Archive());
    db::RunSqlScript(archive, test::ReadFile(test::SourcePath("tests/fixtures/demo_archive.sql")));
  }
  company.AddUser(1, "magazzino", "");
  company.Server().Start();
  const auto post = [&](const std::string& route, json body) {
    body["UtenteId"] = 1;
    body["Ditta"] = CompanyServer::kCompany;
    return company.Server().Post("/QimInventari/" + route, body.dump()).Json();
  };
  // SCAFFALE-A1 and the INVENTARIO_GS1 button come from the demo archive loaded above.
  const int session = post("InputLocation", {{"Barcode", "SCAFFALE-A1"}})["IdSessione"].get<int>();
  const auto scan = [&](const std::string& barcode, json extra) {
    json body = {{"ControlloCodice", "INVENTARIO_GS1"},
                 {"Location", "SCAFFALE-A1"},
                 {"IdSessione", session},
                 {"Barcode", barcode},
                 {"Quantita", 1},
                 {"TipoProdotto", "CARTONE"}};
    body.update(extra);
    return post("InputArticolo", body);
  };

  // GTIN 08005555555555, expiry field, quantity 12 closed by the separator, lot L1.
  const std::string gs1 = "0108005555555555" + std::string("17311226") + "3012" + kGs + "10L1";
  const json tied = scan(gs1, {{"IntegraZQ", "ZQ200"}});
  EXPECT_EQ(tied["Status"], "") << tied;
  EXPECT_EQ(tied["CodiceZQ"], "ZQ200");
  const json demo_code = scan("ZQ100", json::object());
  EXPECT_EQ(demo_code["Status"], "") << demo_code;
  EXPECT_EQ(demo_code["CodiceZQ"], "ZQ100");
  // The new code takes ID 2 beside the demo's ID 1, holding the scanned GTIN as its carton EAN.
  EXPECT_EQ(company.Rows("SELECT ID, DESCRIZIONE1, DESCRIZIONE2 FROM QIMDATI1 ORDER BY ID"),
            (Rows{{"1", "ZQ100", kCartonEan}, {"2", "ZQ200", "08005555555555"}}));
}

}  // namespace
}  // namespace varnek::warehouse
