// "/QimData/RettLav" (work correction under the four-reading chain) in process.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "support/JobOrderServer.h"

namespace varnek::production {
namespace {

using nlohmann::json;
using test::JobOrderServer;

// One archive server is built for the whole suite and shared by every test. Tests that change data
// add orders 3, 4 and 5 of their own, so orders 1 and 2 stay as set up here.
class WorkCorrectionRoutesTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    archive_ = std::make_unique<JobOrderServer>();
    JobOrderServer& a = *archive_;
    a.AddUser(1, "MARIO", "");
    // User 2's Archivio parameter names a file that is never created. The connection-failure test
    // relies on this.
    a.AddUser(2, "ARCHIVIOROTTO", "", false);
    a.AddUserParameter(2, "Archivio", a.Server().File("manca.fdb"));
    a.AddOrder(1, "C1/26");
    // Row notes hold MACC with machine codes joined by '+' or '-', plus LAVO and VEIC. The two
    // numbers after the note matter for listing: rows with a zero in either are not listed, while
    // row 5's -2 still is.
    a.AddRow(1, 1, "Taglio", "MACC:12+14;LAVO:F01;VEIC:7");
    a.AddRow(1, 2, "Libera", "");
    a.AddRow(1, 3, "Senza quantita", "", 0, 5);
    a.AddRow(1, 4, "Senza prezzo", "MACC:12", 5, 0);
    a.AddRow(1, 5, "Alternativa", "MACC:20-12;LAVO:F01;VEIC:7", -2, 3);
    a.AddOrder(2, "C2/26");
    a.AddRow(2, 1, "Gratis", "MACC:12", 1, 0);
    // Vehicle 7's workings: F01 and L'ANGOLO start with machine 0, and F02 already has machine 14.
    a.AddWorking(7, "F01", 0);
    a.AddWorking(7, "F02", 14);
    a.AddWorking(7, "L'ANGOLO", 0);
    a.Server().Start();
  }
  static void TearDownTestSuite() { archive_.reset(); }

  // Adds the route prefix and posts as the given user, user 1 by default.
  static json Post(const std::string& route, json body, int user = 1) {
    return archive_->Post("/QimData/RettLav/" + route, std::move(body), user);
  }
  static json Row(int number, const std::string& description, const std::string& barcode) {
    return {{"NRiga", number}, {"Descrizione", description}, {"Barcode", barcode}};
  }

  static inline std::unique_ptr<JobOrderServer> archive_;
};

TEST_F(WorkCorrectionRoutesTest, GetLavCommessaListsTheWorkableRowsOfTheMachineOrWithoutMachine) {
  struct Case {
    int order;
    int machine;
    bool assigned;
    json answer;
  };
  const json none = json::array();
  const json free_row = Row(2, "Libera", "C1/26_2");
  // For machine 12, rows 1 and 5 name it in MACC, and row 2 is the only row without a machine.
  // MacchinaAssegnata chooses which list fills Lavorazioni, while both totals are always given.
  // Order 2's only row has a zero second number, so nothing is workable. Barcodes are the order
  // code, "_" and the row number.
  const Case cases[] = {
      {1,
       12,
       true,
       {{"Status", "1"},
        {"Messaggio", ""},
        {"TotConMacc", 2},
        {"TotSenzaMacc", 1},
        {"Lavorazioni", json::array({Row(1, "Taglio", "C1/26_1"), Row(5, "Alternativa", "C1/26_5")})}}},
      {1,
       12,
       false,
       {{"Status", "1"},
        {"Messaggio", ""},
        {"TotConMacc", 2},
        {"TotSenzaMacc", 1},
        {"Lavorazioni", json::array({free_row})}}},
      {1,
       14,
       true,
       {{"Status", "1"},
        {"Messaggio", ""},
        {"TotConMacc", 1},
        {"TotSenzaMacc", 1},
        {"Lavorazioni", json::array({Row(1, "Taglio", "C1/26_1")})}}},
      {1,
       33,
       true,
       {{"Status", "1"}, {"Messaggio", ""}, {"TotConMacc", 0}, {"TotSenzaMacc", 1}, {"Lavorazioni", none}}},
      {1,
       0,
       true,
       {{"Status", "1"},
        {"Messaggio", ""},
        {"TotConMacc", 1},
        {"TotSenzaMacc", 1},
        {"Lavorazioni", json::array({free_row})}}},
      {2,
       12,
       true,
       {{"Status", "0"},
        {"Messaggio", "Nessuna lavorazione individuata nella commessa"},
        {"TotConMacc", 0},
        {"TotSenzaMacc", 0},
        {"Lavorazioni", none}}},
      {9,
       12,
       true,
       {{"Status", "0"},
        {"Messaggio", "Commessa non trovata in archivio"},
        {"TotConMacc", 0},
        {"TotSenzaMacc", 0},
        {"Lavorazioni", none}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.order) + " " + std::to_string(c.machine) + " " + std::to_string(c.assigned));
    EXPECT_EQ(Post("GetLavCommessa",
                   {{"IdCommessa", c.order}, {"CodiceMacchina", c.machine}, {"MacchinaAssegnata", c.assigned}}),
              c.answer);
  }
}

TEST_F(WorkCorrectionRoutesTest, EveryRouteNamesAnArchiveThatDoesNotOpen) {
  // User 2's archive fails to open. Every route answers status "0" with the connection-failure
  // message at the start of Messaggio.
  for (const char* route : {"CheckCatena", "GetLavCommessa", "SetMaccLav"}) {
    SCOPED_TRACE(route);
    const json answer = Post(route, {{"IdCommessa", 1}, {"NRiga", 1}, {"CodiceMacchina", 12}}, 2);
    EXPECT_EQ(answer["Status"], "0");
    EXPECT_TRUE(answer["Messaggio"].get<std::string>().starts_with("Fallita connessione DB Velmoran: ")) << answer;
  }
}

TEST_F(WorkCorrectionRoutesTest, SetMaccLavMovesTheRowAndAWorkingWithoutMachine) {
  JobOrderServer& a = *archive_;
  a.AddOrder(3, "C3/26");
  a.AddRow(3, 1, "Libera", "MACC:12+14;LAVO:F01;VEIC:7");
  a.AddRow(3, 2, "Occupata", "MACC:12;LAVO:F02;VEIC:7");
  a.AddRow(3, 3, "Senza veicolo", "MACC:12;LAVO:F01");
  a.AddRow(3, 4, "Senza lavorazione", "MACC:12;VEIC:7");
  a.AddRow(3, 5, "Orfana", "MACC:12;LAVO:NESSUNA;VEIC:7");
  struct Case {
    int row;
    int machine;
    const char* status;
    std::string message;
    std::string note_after;
  };
  const std::string incomplete =
      "Riferimenti incompleti nella lavorazione commessa (tag \"LAVO\" e/o \"VEIC\" nelle note riga)";
  // The cases run in order and depend on each other. Moving row 1 to 16 changes the first MACC
  // code and also gives working F01, which had machine 0, machine 16. The next move to 17 updates
  // the note but not F01, which already has 16, so the status is "2". Rows without VEIC or LAVO,
  // or naming an unknown working, fail and leave their note unchanged.
  const Case cases[] = {
      {1, 16, "1", "", "MACC:16+14;LAVO:F01;VEIC:7"},
      {1, 17, "2",
       "La lavorazione commessa è stata aggiornata ma la lavorazione veicolo no perché ha già un'altra macchina "
       "assegnata",
       "MACC:17+14;LAVO:F01;VEIC:7"},  // F01 now has machine 16
      {2, 14, "1", "", "MACC:14;LAVO:F02;VEIC:7"},
      {3, 16, "0", incomplete, "MACC:12;LAVO:F01"},
      {4, 16, "0", incomplete, "MACC:12;VEIC:7"},
      {5, 16, "0", "Lavorazione veicolo non trovata in archivio", "MACC:12;LAVO:NESSUNA;VEIC:7"},
      {9, 16, "0", "Lavorazione commessa non trovata in archivio", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(Post("SetMaccLav", {{"IdCommessa", 3}, {"NRiga", c.row}, {"CodiceMacchina", c.machine}}),
              json({{"Status", c.status}, {"Messaggio", c.message}}));
    // Row 9 does not exist, so it has no note to check.
    if (c.row != 9) {
      EXPECT_EQ(a.RowNoteOf(3, c.row), c.note_after);
    }
  }
  EXPECT_EQ(a.WorkingMachineOf(7, "F01"), "16");
  EXPECT_EQ(a.WorkingMachineOf(7, "F02"), "14");
}

TEST_F(WorkCorrectionRoutesTest, SetMaccLavKeepsANoteWithAnApostropheIntactOverRewrites) {
  JobOrderServer& a = *archive_;
  a.AddOrder(4, "C4/26");
  a.AddRow(4, 1, "Angolo", "MACC:12;LAVO:L'ANGOLO;VEIC:7");
  // The apostrophe must survive two rewrites of the same note. The working takes 14 on the first
  // call and keeps it on the second, as it then already has a machine.
  for (int machine : {14, 15}) {
    SCOPED_TRACE(machine);
    const json answer = Post("SetMaccLav", {{"IdCommessa", 4}, {"NRiga", 1}, {"CodiceMacchina", machine}});
    EXPECT_NE(answer["Status"], "0") << answer.dump();
    EXPECT_EQ(a.RowNoteOf(4, 1), "MACC:" + std::to_string(machine) + ";LAVO:L'ANGOLO;VEIC:7");
  }
  EXPECT_EQ(a.WorkingMachineOf(7, "L'ANGOLO"), "14");
}

TEST_F(WorkCorrectionRoutesTest, CheckCatenaTellsAClosingChainAndTheRowItCloses) {
  JobOrderServer& a = *archive_;
  a.AddOrder(5, "C5/26");
  a.AddRow(5, 1, "Taglio", "MACC:12;LAVO:F01;VEIC:7");
  a.AddRow(5, 2, "Libera", "");
  a.AddRow(5, 3, "Altro taglio", "MACC:12;LAVO:F01;VEIC:7");
  // 11: standard mode, open chain on row 3.  12: no open chain.  13: too few readings.
  // 14: extra mode, two open chains, the one on this order is on row 2.  15: chains matched by DATO1.
  a.AddUser(11, "U11", "");
  // AddChain takes the user, the chain texts in position order, a chain id and its kind. The
  // fourth text is the barcode of the row the chain is on.
  a.AddChain(11, {"U11", "C5/26", "MACC012", "C5/26_3"}, 201, "APERTURA");
  a.AddEntering(11, {"U11", "C5/26", "MACC012"});
  a.AddUser(12, "U12", "");
  a.AddEntering(12, {"U12", "C5/26", "MACC014"});
  a.AddUser(13, "U13", "");
  a.AddEntering(13, {"U13", "C5/26"});
  a.AddUser(14, "U14", "");
  a.AddUserParameter(14, "qimdatamodo", "extra");
  a.AddChain(14, {"U14", "C5/26", "MACC000", "C5/26_2"}, 202, "APERTURA");
  a.AddChain(14, {"U14", "ALTRA", "MACC012", "ALTRA_1"}, 203, "APERTURA");
  a.AddEntering(14, {"U14", "C5/26"});
  a.AddUser(15, "U15", "");
  a.AddUserParameter(15, "qimcorrelazionecatene", "dato1");
  a.AddChain(15, {"CAPO", "C5/26", "MACC012", "C5/26_1"}, 204, "APERTURA");
  a.AddEntering(15, {"CAPO", "C5/26", "MACC012"});

  const json empty_row = Row(0, "", "");
  struct Case {
    int user;
    std::string operator_name;
    json answer;
  };
  // User 11 closes row 3 of its open chain, and MACC012 in the entering readings becomes machine
  // 12. User 12 has no open chain. User 13 has only two entering readings. User 14, in extra mode,
  // is answered with two entering readings and machine 0, and its chain on this order points to
  // row 2. User 15 matches chains by DATO1, so the operator name "CAPO" finds chain 204.
  const Case cases[] = {
      {11,
       "U11",
       {{"Status", "1"},
        {"Messaggio", ""},
        {"IdCommessa", 5},
        {"CodiceMacchina", 12},
        {"Chiusura", true},
        {"LavDaChiudere", Row(3, "Altro taglio", "C5/26_3")}}},
      {12,
       "U12",
       {{"Status", "1"},
        {"Messaggio", ""},
        {"IdCommessa", 5},
        {"CodiceMacchina", 14},
        {"Chiusura", false},
        {"LavDaChiudere", empty_row}}},
      {13,
       "U13",
       {{"Status", "0"},
        {"Messaggio", "Catena incompleta: 2 letture entranti, ne servono almeno 3 per verificare la lavorazione"},
        {"IdCommessa", 0},
        {"CodiceMacchina", 0},
        {"Chiusura", false},
        {"LavDaChiudere", empty_row}}},
      {14,
       "U14",
       {{"Status", "1"},
        {"Messaggio", ""},
        {"IdCommessa", 5},
        {"CodiceMacchina", 0},
        {"Chiusura", true},
        {"LavDaChiudere", Row(2, "Libera", "C5/26_2")}}},
      {15,
       "CAPO",
       {{"Status", "1"},
        {"Messaggio", ""},
        {"IdCommessa", 5},
        {"CodiceMacchina", 12},
        {"Chiusura", true},
        {"LavDaChiudere", Row(1, "Taglio", "C5/26_1")}}},
      // The operator name only narrows the caller's own chains: another user's operator finds nothing.
      {15,
       "U11",
       {{"Status", "1"},
        {"Messaggio", ""},
        {"IdCommessa", 5},
        {"CodiceMacchina", 12},
        {"Chiusura", false},
        {"LavDaChiudere", empty_row}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    EXPECT_EQ(Post("CheckCatena", {{"NomeUtente", c.operator_name}}, c.user), c.answer);
  }
  // Nothing is written: the entering readings stay entering.
  EXPECT_EQ(a.Rows("SELECT COUNT(*) FROM VARNEKLOG WHERE ID_CATENA IS NULL AND STATUS='ENTRANTE'"),
            std::vector<std::vector<std::string>>({{"13"}}));
}

}  // namespace
}  // namespace varnek::production
