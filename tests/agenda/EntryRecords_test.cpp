// The "/QimEntry" routes in process: entries added to the table a button names, with codes that
// continue that table's numbering, and the search of that table.
#include "agenda/EntryRecords.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/PhotoServer.h"

namespace varnek::agenda {
namespace {

using nlohmann::json;
using test::PhotoServer;
using Rows = std::vector<std::vector<std::string>>;

class EntryRecordsTest : public testing::Test {
 protected:
  // The server and its archive are built once for the whole suite, so rows added by one test stay
  // visible to the next; later assertions use counts and ends of lists rather than exact totals
  // for that reason.
  static void SetUpTestSuite() {
    server_ = std::make_unique<PhotoServer>();
    PhotoServer& s = *server_;
    s.AddUser(1, "operatore", "");
    // Names as a control row may hold them: lower case works, anything else is refused.
    AddButton(1, "CLIENTI", "clienti", "ragsoc", 1);
    AddButton(2, "ASPETTO", "ASPETTO", "DESCRIZIONE", 1);
    AddButton(3, "FORNITORI", "FORNITO", "RAGSOC", 1);
    AddButton(1, "SOLORICERCA", "CLIENTI", "RAGSOC", 0);
    AddButton(1, "CODICE", "CLIENTI", "codice", 1);
    AddButton(1, "OSTILE", "CLIENTI WHERE 1=0 --", "RAGSOC", 1);
    AddButton(1, "OSTILE2", "CLIENTI", "RAGSOC) VALUES ('1','x') --", 1);
    AddButton(1, "NOTABLE", "NESSUNA", "RAGSOC", 1);
    AddButton(1, "SENZACODICE", "TIPIDOC", "LINEA", 1);
    // CLIENTI gets 000007, 000045, 000123 and the non-numeric A_1; the insert test still expects
    // 000124, one past 000123 in the same six-digit width.
    for (const char* code : {"000123", "000045", "A_1"})
      s.ExecArchive("INSERT INTO CLIENTI (CODICE, RAGSOC) VALUES (:C, :R)",
                    {{"C", code}, {"R", "Cliente " + std::string(code)}});
    s.ExecArchive("INSERT INTO CLIENTI (CODICE, RAGSOC) VALUES ('000007', 'O''Brien Srl')");
    s.ExecArchive("INSERT INTO FORNITO (CODICE, RAGSOC) VALUES ('C12', 'Fornitore C')");
    // ASPETTO starts with the single code 99, so the first new entry there must get "100", the
    // width growing as in the NextCode cases.
    s.ExecArchive("INSERT INTO ASPETTO (CODICE, DESCRIZIONE) VALUES (99, 'Scatola')");
    s.Server().Start();
  }
  static void TearDownTestSuite() { server_.reset(); }

  static void AddButton(int situation, const std::string& code, const std::string& table, const std::string& field,
                        int rule) {
    // Every button is written active (CONTROLLOATTIVI 1) with CAMPORITORNO set to 'IGNORATO'; the
    // search test still gets the row's CODICE back, so that column plays no part in these routes.
    server_->ExecArchive(
        "INSERT INTO VARNEKCONTROL (CODICESITUAZIONE, CONTROLLOCODICE, CONTROLLOATTIVI, REGOLAQIMDATA, "
        "TABELLARICERCA, CAMPORICERCA, CAMPORITORNO) VALUES (:S, :C, 1, :R, :T, :F, 'IGNORATO')",
        {{"S", situation}, {"C", code}, {"R", rule}, {"T", table}, {"F", field}});
  }
  static json Insert(const std::string& button, const std::string& text) {
    return server_->PostJson(
        "/QimEntry/Inserisci",
        {{"UtenteId", 1}, {"Ditta", PhotoServer::kCompany}, {"Pulsante", button}, {"Testo", text}});
  }
  // DatiRicerca names UTENTI, yet results come from the table of the button's control row, as the
  // search test shows with CLIENTI rows.
  static json Search(const std::string& button, const std::string& key) {
    return server_->PostJson("/QimEntry/Ricerca", {{"UtenteId", 1},
                                                   {"Ditta", PhotoServer::kCompany},
                                                   {"Pulsante", button},
                                                   {"ValoreChiave", key},
                                                   {"DatiRicerca", {{"TabellaRicerca", "UTENTI"}}}});
  }
  static json Answer(const std::string& status, const std::string& message = "") {
    return {{"Status", status}, {"Messaggio", message}};
  }

  static inline std::unique_ptr<PhotoServer> server_;
};

// The cases show the rule: one is added while leading zeros keep the width ("0099" gives "0100"),
// the width grows only on carry ("999" gives "1000"), an empty highest gives "1", and any
// non-digit character, trailing space, sign or a value too large to hold gives no code.
TEST(NextCodeTest, ContinuesTheNumberingInItsWidth) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"000123", "000124"},
      {"0099", "0100"},
      {"999", "1000"},
      {"0000", "0001"},
      {"", "1"},
      {"C12", std::nullopt},
      {"12 ", std::nullopt},
      {"-5", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& [highest, next] : cases) EXPECT_EQ(NextCode(highest), next) << highest;
}

TEST_F(EntryRecordsTest, InsertsTakeTheNextCodeOfTheirOwnTable) {
  EXPECT_EQ(Insert("CLIENTI", "Nuovo Cliente"), Answer("1"));
  EXPECT_EQ(server_->Rows("SELECT CODICE FROM CLIENTI WHERE RAGSOC = 'Nuovo Cliente'"), (Rows{{"000124"}}));
  EXPECT_EQ(Insert("ASPETTO", "Busta"), Answer("1"));
  EXPECT_EQ(server_->Rows("SELECT CODICE FROM ASPETTO WHERE DESCRIZIONE = 'Busta'"), (Rows{{"100"}}));

  // The count is kept so the refused inserts below can be shown to have written nothing.
  const std::string customers = server_->Count("SELECT COUNT(*) FROM CLIENTI");
  // The same text a second time is refused as already present (-3) rather than getting a second
  // code.
  EXPECT_EQ(Insert("CLIENTI", "Nuovo Cliente"), Answer("-3", "Errore: Già presente"));
  // SOLORICERCA has rule 0: an existing text is still reported as present, but a new one is
  // refused with -1 and no message.
  EXPECT_EQ(Insert("SOLORICERCA", "Nuovo Cliente"), Answer("-3", "Errore: Già presente"));
  EXPECT_EQ(Insert("SOLORICERCA", "Altro Cliente"), Answer("-1"));
  // MANCANTE has no control row, OSTILE and OSTILE2 carry SQL text in their table or field name,
  // and NESSUNA is not a table; each answers -2 with an empty message.
  for (const char* button : {"MANCANTE", "OSTILE", "OSTILE2", "NOTABLE"})
    EXPECT_EQ(Insert(button, "X"), Answer("-2")) << button;
  EXPECT_EQ(Insert("FORNITORI", "Nuovo Fornitore"),
            Answer("-2",
                   "Il codice più alto della tabella FORNITO (C12) non è numerico: impossibile assegnare il "
                   "nuovo codice"));
  // TIPIDOC has no CODICE column, so the highest code cannot be read; the message joins the
  // route's sentence and the archive's error with a CRLF.
  EXPECT_EQ(Insert("SENZACODICE", "L1"),
            Answer("-2",
                   "Impossibile leggere il codice più alto della tabella TIPIDOC\r\nCampo \"CODICE\" non "
                   "trovato nella tabella \"TIPIDOC\""));
  EXPECT_EQ(server_->Count("SELECT COUNT(*) FROM CLIENTI"), customers);
  EXPECT_EQ(server_->Count("SELECT COUNT(*) FROM TIPIDOC"), "0");
  EXPECT_EQ(server_->Count("SELECT COUNT(*) FROM FORNITO"), "1");
}

TEST_F(EntryRecordsTest, EntriesMadeAtOnceGetDistinctCodes) {
  constexpr int kEntries = 6;
  std::vector<json> answers(kEntries);
  std::vector<std::thread> threads;
  for (int i = 0; i < kEntries; ++i)
    threads.emplace_back([&answers, i] { answers[i] = Insert("ASPETTO", "Insieme " + std::to_string(i)); });
  for (std::thread& thread : threads) thread.join();
  for (const json& answer : answers) EXPECT_EQ(answer, Answer("1"));
  // Six distinct codes among the six rows prove no two concurrent inserts read the same highest
  // code; STARTING selects by text prefix.
  EXPECT_EQ(server_->Count("SELECT COUNT(DISTINCT CODICE) FROM ASPETTO WHERE DESCRIZIONE STARTING 'Insieme'"),
            std::to_string(kEntries));
}

TEST_F(EntryRecordsTest, SearchContainsTheKeyInTheButtonsColumn) {
  // The key matches without regard to case and may hold a quote: "o'brien" finds "O'Brien Srl",
  // and its code comes back as ValoreRitorno.
  const json found = Search("CLIENTI", "o'brien");
  EXPECT_EQ(found["Status"], "1") << found;
  EXPECT_EQ(found["DatiRitorno"], (json{{{"ValoreRicerca", "O'Brien Srl"}, {"ValoreRitorno", "000007"}}}));

  EXPECT_EQ(Search("ASPETTO", "SCAT")["DatiRitorno"], (json{{{"ValoreRicerca", "Scatola"}, {"ValoreRitorno", "99"}}}));

  // An empty key returns every row; the CODICE button searches the code column, so both values are
  // the code and the list runs in ascending text order from 000007 to A_1.
  const json all = Search("CODICE", "");
  ASSERT_GE(all["DatiRitorno"].size(), 4u) << all;
  EXPECT_EQ(all["DatiRitorno"].front(), (json{{"ValoreRicerca", "000007"}, {"ValoreRitorno", "000007"}}));
  EXPECT_EQ(all["DatiRitorno"].back(), (json{{"ValoreRicerca", "A_1"}, {"ValoreRitorno", "A_1"}}));

  // Quote-laden and 300-character keys both just find nothing, Status "2" with an empty list.
  const json none = Search("CLIENTI", "' OR ''='");
  EXPECT_EQ(none, (json{{"Status", "2"}, {"Messaggio", "Nessun risultato"}, {"DatiRitorno", json::array()}}));
  EXPECT_EQ(Search("CLIENTI", std::string(300, 'x'))["Status"], "2");
  // A rule-0 button and an unknown button answer -1 for a search, with an empty message and list.
  for (const char* button : {"SOLORICERCA", "MANCANTE"})
    EXPECT_EQ(Search(button, "Cliente"), (json{{"Status", "-1"}, {"Messaggio", ""}, {"DatiRitorno", json::array()}}))
        << button;

  // A control row naming no table or column of the archive is an error of the request.
  for (const char* button : {"OSTILE", "OSTILE2", "NOTABLE"}) {
    // Posted without the test helper, so without ValoreChiave or DatiRicerca; these buttons make
    // the route fail with HTTP 500 instead of a JSON status.
    test::HttpReply reply = server_->Server().Post(
        "/QimEntry/Ricerca", json{{"UtenteId", 1}, {"Ditta", PhotoServer::kCompany}, {"Pulsante", button}}.dump());
    EXPECT_EQ(reply.status, 500) << button << reply.body;
  }
  // The VALUES text in OSTILE2's field would have added a row with CODICE '1'; none exists.
  EXPECT_EQ(server_->Count("SELECT COUNT(*) FROM CLIENTI WHERE CODICE = '1'"), "0");
}

}  // namespace
}  // namespace varnek::agenda
