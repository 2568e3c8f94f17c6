// "/QimR" (the job order screen) in process; machines' relays played on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "support/FakeHttpService.h"
#include "support/JobOrderServer.h"

namespace varnek::production {
namespace {

using nlohmann::json;
using test::FakeHttpService;
using test::JobOrderServer;

// Default user of Post; its chains start with the reading "MARIO".
constexpr int kOperator = 1;  // user name "MARIO"
// A second operator whose chains must be kept apart from the default one's.
constexpr int kOther = 2;
// A user with no chains at all, so GetCommessa asked as this user reports no own open work.
constexpr int kIdle = 3;

class JobOrderRoutesTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    archive_ = std::make_unique<JobOrderServer>();
    relay_ = std::make_unique<FakeHttpService>();
    // The normal relay answers 200, so switching succeeds; the failing one answers 500, and the
    // silent one waits 9000 ms, longer than the 5000 ms the route waits for an answer.
    relay_->SetDefaultReply({200, R"({"was_on":false})", "application/json", {}});
    failing_relay_ = std::make_unique<FakeHttpService>();
    failing_relay_->SetDefaultReply({500, "guasto", "text/plain", {}});
    silent_relay_ = std::make_unique<FakeHttpService>();
    silent_relay_->SetDefaultReply({200, "{}", "application/json", std::chrono::milliseconds(9000)});

    JobOrderServer& a = *archive_;
    a.AddUser(kOperator, "MARIO", "");
    a.AddUser(kOther, "LUIGI", "");
    a.AddUser(kIdle, "ANNA", "");
    // Users 4 and 5 give the two archive-setting failures checked in
    // EveryRouteAnswersItsFailuresWithStatusZero: user 4 has no "Archivio" parameter at all.
    a.AddUser(4, "SENZAARCHIVIO", "", false);
    a.AddUser(5, "ARCHIVIOROTTO", "", false);
    // User 5 gets an "Archivio" parameter naming manca.fdb, so the setting is found but the
    // connection to it fails.
    test::ExecSql(a.Server().UserDatabase(),
                  "INSERT INTO TABPARDO (UTENTE, INTESTAZIONE, PARAMETRO, VALORE, PROGRESSIVO) "
                  "VALUES (5, :DITTA, 'Archivio', :ARCHIVIO, 1)",
                  {{"DITTA", JobOrderServer::kCompany}, {"ARCHIVIO", a.Server().File("manca.fdb")}});
    a.ExecArchive("INSERT INTO CLIENTI (CODICE, RAGSOC) VALUES ('C01', 'Rossi Spa')");
    a.ExecArchive("INSERT INTO RET_VEICOLI (CODICE, DESCRIZIONE) VALUES (7, 'Furgone 7')");
    a.ExecArchive("INSERT INTO RET_VEICOLI (CODICE, DESCRIZIONE) VALUES (99, 'Generico')");
    // The generic vehicle code is stored padded with spaces; the routes still read it as vehicle
    // 99.
    a.ExecArchive("INSERT INTO TABX (CODICE, NOME, TESTO) VALUES (1, 'VarnekCodVeicGen', ' 99 ')");
    // Machine 12's URL ends with a slash and 16's has no scheme, yet their relay requests still
    // reach the fake services. Only 12, 15 and 16 have the relay switched on at chain start.
    // Machine 20 has no URL and no generic working.
    AddMachine(12, "Taglio", 1, relay_->BaseUrl() + "/");
    AddMachine(14, "Piega", 0, relay_->BaseUrl());
    AddMachine(15, "Saldatrice", 1, failing_relay_->BaseUrl());
    AddMachine(16, "Laser", 1, "127.0.0.1:" + std::to_string(silent_relay_->Port()));
    AddMachine(20, "Pressa", 1, "");
    // Vehicle 7 has F01 without a machine and F02 on machine 14. Generic vehicle 99 has one
    // working per machine named GEN plus the code, except for machine 20.
    a.AddWorking(7, "F01", 0);
    a.AddWorking(7, "F02", 14);
    a.AddWorking(99, "GEN12", 12);
    a.AddWorking(99, "GEN14", 14);
    a.AddWorking(99, "GEN15", 15);
    a.AddWorking(99, "GEN16", 16);
    a.Server().Start();
  }
  static void TearDownTestSuite() {
    archive_.reset();
    relay_.reset();
    failing_relay_.reset();
    silent_relay_.reset();
  }

  // relay_on_start fills ATTIVASHELLYSUSTARTLAV; with 1, ApriCatena calls the machine's relay
  // after writing the chain.
  static void AddMachine(int code, const std::string& description, int relay_on_start, const std::string& url) {
    archive_->ExecArchive(
        "INSERT INTO RET_MACCHINARI (CODICE, DESCRIZIONE, ATTIVASHELLYSUSTARTLAV, SHELLY_URL) VALUES (:C, :D, :A, :U)",
        {{"C", code}, {"D", description}, {"A", relay_on_start}, {"U", url}});
  }

  // Posts under "/QimR/" as the given user and returns the parsed answer; every route answers
  // Status "1" for success, "2" for a warning and "0" for a refusal.
  static json Post(const std::string& route, json body, int user = kOperator) {
    return archive_->Post("/QimR/" + route, std::move(body), user);
  }
  // Body shared by SetMacchinaLav and ApriCatena.
  static json RowMachine(const std::string& series, int row, int machine) {
    return {{"SerDoc", series}, {"NRiga", row}, {"Macchina", machine}};
  }
  // The readings written for a row barcode: user, input, status, position, kind; and whether they share a chain.
  static std::vector<std::vector<std::string>> ChainOfRow(const std::string& row_barcode) {
    // The inner select finds every chain whose DATO4 reading is the row barcode, the series plus
    // "_" plus the row number (e.g. "C4/26_1"). The outer select returns all readings of those
    // chains by ID, so two chains on one row come out one after the other.
    return archive_->Rows(
        "SELECT L.USER_AUTENTICAZ, L.DATOINPUT, L.STATUS, L.CLASS_IN_CATENA, L.TIPO_CATENA, L.ID_CATENA_COLL, "
        "L.MESSAGGIO FROM VARNEKLOG L WHERE L.ID_CATENA IN (SELECT ID_CATENA FROM VARNEKLOG WHERE DATOINPUT=:B "
        "AND CLASS_IN_CATENA='DATO4') ORDER BY L.ID",
        {{"B", row_barcode}});
  }

  // Shared by the whole suite, so each test uses its own order and series (1 to 9) to keep rows
  // and chains from other tests out of its checks.
  static inline std::unique_ptr<JobOrderServer> archive_;
  static inline std::unique_ptr<FakeHttpService> relay_, failing_relay_, silent_relay_;
};

TEST_F(JobOrderRoutesTest, GetCommessaShowsTheOrderItsRowsAndTheStateOfTheirChains) {
  JobOrderServer& a = *archive_;
  a.AddOrder(1, "C1/26", "C01");
  // The note parses as first machine 12, second machine 14 after "+", alternative 20 after "-",
  // working F01 with its spaces trimmed, and vehicle 7.
  a.AddRow(1, 1, "Taglio lamiera", "MACC:12+14-20;LAVO: F01 ;VEIC: 7");
  a.AddRow(1, 2, "", "MACC:12;LAVO:F01;VEIC:7");  // no description: left out
  a.AddRow(1, 3, "Piega", "MACC:14;LAVO:F02;VEIC:0");
  a.AddRow(1, 4, "Chiusa", "");
  // Row 1 opened by another operator; row 4 opened and closed with the closing option.
  a.AddChain(kOther, {"LUIGI", "C1/26", "MACC012", "C1/26_1"}, 101, "APERTURA");
  a.AddChain(kOther, {"LUIGI", "C1/26", "MACC014", "C1/26_4"}, 102, "APERTURA", 103);
  a.AddChain(kOther, {"LUIGI", "C1/26", "MACC014", "C1/26_4"}, 103, "CHIUSURA", 102, 1);

  // Row 1 counts as open because of the other operator's chain, although the asker differs.
  const json row1 = {{"NRiga", 1},           {"Descrizione", "Taglio lamiera"},
                     {"Macchina", 12},       {"Macchina2", 14},
                     {"MacchinaAlt", 20},    {"Veicolo", 7},
                     {"CatenaAperta", true}, {"CatenaChiusa", false},
                     {"Flag1", false}};
  const json row3 = {{"NRiga", 3},       {"Descrizione", "Piega"}, {"Macchina", 14},        {"Macchina2", 0},
                     {"MacchinaAlt", 0}, {"Veicolo", 0},           {"CatenaAperta", false}, {"CatenaChiusa", false},
                     {"Flag1", false}};
  const json row4 = {{"NRiga", 4},           {"Descrizione", "Chiusa"}, {"Macchina", 0},
                     {"Macchina2", 0},       {"MacchinaAlt", 0},        {"Veicolo", 0},
                     {"CatenaAperta", true}, {"CatenaChiusa", true},    {"Flag1", true}};
  json order = {{"Id", 1},
                {"SerDoc", "C1/26"},
                {"NDocumento", "1"},
                {"DataDocumento", "2026-03-04"},
                {"RagSoc", "Rossi Spa"},
                {"Veicolo", "Furgone 7"},
                {"LavInCorsoUtente", false},
                {"Righe", json::array({row1, row3, row4})},
                {"SerDocPreventivo", "P1"}};
  // Another operator's open chains do not concern the asking one.
  EXPECT_EQ(Post("GetCommessa", {{"SerDoc", "C1/26"}}, kIdle),
            json({{"Status", "1"}, {"Messaggio", ""}, {"Commessa", order}}));
  // The asking operator's own open chain on the order is a warning.
  order["LavInCorsoUtente"] = true;
  // Status "2" is only a warning: the order is still answered in full.
  EXPECT_EQ(Post("GetCommessa", {{"SerDoc", "C1/26"}}, kOther),
            json({{"Status", "2"},
                  {"Messaggio", "Hai già almeno una lavorazione aperta per questa commessa"},
                  {"Commessa", order}}));
}

TEST_F(JobOrderRoutesTest, GetMacchineListsEveryMachineByCode) {
  const json answer = Post("GetMacchine", json::object());
  EXPECT_EQ(answer["Status"], "1");
  // Listed in code order: 12, 14, 15, 16, 20.
  EXPECT_EQ(answer["Macchine"],
            json::parse(R"([{"Codice":12,"Descrizione":"Taglio"},{"Codice":14,"Descrizione":"Piega"},
      {"Codice":15,"Descrizione":"Saldatrice"},{"Codice":16,"Descrizione":"Laser"},{"Codice":20,"Descrizione":"Pressa"}])"));
}

// Only the start of each message is compared, so tails such as the database driver's error text
// for user 5 may vary.
TEST_F(JobOrderRoutesTest, EveryRouteAnswersItsFailuresWithStatusZero) {
  archive_->AddOrder(2, "C2/26");
  archive_->AddRow(2, 1, "Senza veicolo", "");
  const std::string users = archive_->Server().UserDatabaseName();
  struct Case {
    std::string route;
    json body;
    int user;
    std::string message;  // the start of the message
  };
  const Case cases[] = {
      {"GetCommessa", {{"SerDoc", "NESSUNA"}}, kOperator, "Commessa NESSUNA non trovata"},
      {"GetCommessa", {{"SerDoc", std::string(300, 'X')}}, kOperator, "Commessa " + std::string(300, 'X')},
      {"SetMacchinaLav", RowMachine("C2/26", 9, 12), kOperator,
       "Lavorazione N°riga 9 commessa C2/26 non trovata in archivio"},
      {"ApriCatena", RowMachine("NESSUNA", 1, 12), kOperator, "Commessa NESSUNA non trovata"},
      {"ApriCatena", RowMachine("C2/26", 9, 12), kOperator,
       "Lavorazione N°riga 9 commessa C2/26 non trovata in archivio"},
      // The generic vehicle has no working for machine 20.
      {"ApriCatena", RowMachine("C2/26", 1, 20), kOperator,
       "Veicolo generico 99 senza lavorazione generica per la macchina 20"},
      {"GetMacchine", json::object(), 99, "Utente 99 non trovato nello USER.FDB (\"" + users + "\")"},
      {"GetMacchine", json::object(), 4,
       "Parametro \"Archivio\" non trovato o non valorizzato nel PardoIni dell'utente"},
      {"GetMacchine", json::object(), 5, "Fallita connessione DB Archivio: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route + " " + c.body.dump().substr(0, 80));
    const json answer = Post(c.route, c.body, c.user);
    EXPECT_EQ(answer["Status"], "0");
    const std::string message = answer["Messaggio"];
    EXPECT_EQ(message.substr(0, c.message.size()), c.message);
  }
  // None of the refused calls touched row 1 of C2/26: its note stays empty and it has no chain.
  EXPECT_EQ(archive_->RowNoteOf(2, 1), "");
  EXPECT_TRUE(ChainOfRow("C2/26_1").empty());
}

TEST_F(JobOrderRoutesTest, SetMacchinaLavAssignsTheRowAndAVehicleWorkingWithoutMachine) {
  JobOrderServer& a = *archive_;
  a.AddOrder(3, "C3/26");
  a.AddRow(3, 1, "Libera", "MACC:12+14-20;LAVO: F01 ;VEIC: 7");  // working without machine
  a.AddRow(3, 2, "Stessa", "MACC:0;LAVO:F02;VEIC:7");            // working already on machine 14
  a.AddRow(3, 3, "Altra", "MACC:12;LAVO:F02;VEIC:7");            // working on another machine
  a.AddRow(3, 4, "Orfana", "MACC:12;LAVO:NESSUNA;VEIC:7");       // no such vehicle working
  struct Case {
    int row;
    int machine;
    const char* status;
    std::string message;
    std::string note_after;
    std::string working, working_machine_after;
  };
  // Warning when the row's note is rewritten but the vehicle working, already on another machine,
  // keeps that machine.
  const std::string keeps =
      "La lavorazione commessa è stata aggiornata ma la lavorazione veicolo no perché ha già "
      "un'altra macchina assegnata";
  // The cases run in order on shared rows and workings. Row 1 replaces only the first machine (12
  // becomes 15), trims " F01 " and gives F01, which had none, machine 15. Row 2 puts F02 on 14,
  // where it already is. Row 3 then asks 16 for F02 and gets the warning, with F02 staying on 14.
  // Row 4's working does not exist, so nothing changes.
  const Case cases[] = {
      {1, 15, "1", "", "MACC:15+14-20;LAVO:F01;VEIC:7", "F01", "15"},
      {2, 14, "1", "", "MACC:14;LAVO:F02;VEIC:7", "F02", "14"},
      {3, 16, "2", keeps, "MACC:16;LAVO:F02;VEIC:7", "F02", "14"},
      {4, 16, "0", "Lavorazione veicolo non trovata in archivio", "MACC:12;LAVO:NESSUNA;VEIC:7", "F02", "14"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(Post("SetMacchinaLav", RowMachine("C3/26", c.row, c.machine)),
              json({{"Status", c.status}, {"Messaggio", c.message}}));
    EXPECT_EQ(a.RowNoteOf(3, c.row), c.note_after);
    EXPECT_EQ(a.WorkingMachineOf(7, c.working), c.working_machine_after);
  }
}

// An opening chain is four confirmed APERTURA readings, DATO1 to DATO4: user name, series, machine
// and row barcode. The first column is the user id.
TEST_F(JobOrderRoutesTest, ApriCatenaWritesAConfirmedOpeningChainAndRefusesASecondOneOfTheSameOperator) {
  JobOrderServer& a = *archive_;
  a.AddOrder(4, "C4/26");
  a.AddRow(4, 1, "Con veicolo", "MACC:14;LAVO:F02;VEIC:7");
  EXPECT_EQ(Post("ApriCatena", RowMachine("C4/26", 1, 14)), json({{"Status", "1"}, {"Messaggio", ""}}));
  const std::vector<std::vector<std::string>> chain = {
      {"1", "MARIO", "CONFERMATO", "DATO1", "APERTURA", "", ""},
      {"1", "C4/26", "CONFERMATO", "DATO2", "APERTURA", "", ""},
      {"1", "MACC014", "CONFERMATO", "DATO3", "APERTURA", "", ""},
      {"1", "C4/26_1", "CONFERMATO", "DATO4", "APERTURA", "", ""},
  };
  EXPECT_EQ(ChainOfRow("C4/26_1"), chain);
  EXPECT_EQ(a.RowNoteOf(4, 1), "MACC:14;LAVO:F02;VEIC:7");  // a row with a vehicle keeps its note
  EXPECT_EQ(Post("GetCommessa", {{"SerDoc", "C4/26"}}, kOperator)["Commessa"]["Righe"][0]["CatenaAperta"], true);

  // Another operator may work the same row with a chain of his own; the same operator's second tap is refused
  // and writes nothing.
  EXPECT_EQ(Post("ApriCatena", RowMachine("C4/26", 1, 14), kOther), json({{"Status", "1"}, {"Messaggio", ""}}));
  // The expected result after the second operator opens: the same four readings again with user id
  // 2, the first of them (index 4) carrying "LUIGI".
  std::vector<std::vector<std::string>> both = chain;
  for (const auto& reading : chain) {
    both.push_back(reading);
    both.back()[0] = "2";
  }
  both[4][1] = "LUIGI";
  for (int user : {kOperator, kOther}) {
    SCOPED_TRACE(user);
    EXPECT_EQ(Post("ApriCatena", RowMachine("C4/26", 1, 14), user),
              json({{"Status", "0"},
                    {"Messaggio",
                     "Hai già una catena aperta sulla lavorazione N°riga 1 della commessa C4/26: va chiusa prima di "
                     "aprirne un'altra"}}));
  }
  EXPECT_EQ(ChainOfRow("C4/26_1"), both);
}

// "MACC:-5" would read back as alternative machine 5.
TEST_F(JobOrderRoutesTest, EveryRouteRefusesANegativeMachineAndWritesNothing) {
  JobOrderServer& a = *archive_;
  a.AddOrder(9, "C9/26");
  a.AddRow(9, 1, "Senza macchina", "MACC:0;LAVO:F09;VEIC:7");
  // F09 exists without a machine, so only the negative code can cause the refusal.
  a.AddWorking(7, "F09", 0);
  struct Case {
    std::string route;
    json body;
  };
  const Case cases[] = {
      {"/QimR/SetMacchinaLav", RowMachine("C9/26", 1, -5)},
      {"/QimR/ApriCatena", RowMachine("C9/26", 1, -5)},
      {"/QimData/RettLav/SetMaccLav", {{"IdCommessa", 9}, {"NRiga", 1}, {"CodiceMacchina", -5}}},
  };
  for (const auto& [route, body] : cases) {
    SCOPED_TRACE(route);
    EXPECT_EQ(a.Post(route, body),
              json({{"Status", "0"},
                    {"Messaggio", "Codice macchina -5 non valido: deve essere 0 (nessuna macchina) o maggiore"}}));
    EXPECT_EQ(a.RowNoteOf(9, 1), "MACC:0;LAVO:F09;VEIC:7");
    // An empty value means the working still has no machine.
    EXPECT_EQ(a.WorkingMachineOf(7, "F09"), "");
    EXPECT_TRUE(ChainOfRow("C9/26_1").empty());
  }
}

TEST_F(JobOrderRoutesTest, ApriCatenaGivesARowWithoutVehicleTheGenericOne) {
  JobOrderServer& a = *archive_;
  a.AddOrder(5, "C5/26");
  a.AddRow(5, 1, "Senza nota", "");
  a.AddRow(5, 2, "Senza veicolo", "MACC:12+14;LAVO:X");
  struct Setting {
    std::string value;
    std::string message;
  };
  // An empty or non-numeric setting counts as not set; 98 is a number with no vehicle behind it.
  const Setting refusals[] = {{"", "Codice veicolo generico non impostato"},
                              {"abc", "Codice veicolo generico non impostato"},
                              {"98", "Veicolo generico 98 non trovato"}};
  for (const Setting& s : refusals) {
    SCOPED_TRACE(s.value);
    a.ExecArchive("UPDATE TABX SET TESTO=:T WHERE NOME='VarnekCodVeicGen'", {{"T", s.value}});
    EXPECT_EQ(Post("ApriCatena", RowMachine("C5/26", 1, 14)), json({{"Status", "0"}, {"Messaggio", s.message}}));
  }
  // Restored so the rest of this test and the later ones find vehicle 99.
  a.ExecArchive("UPDATE TABX SET TESTO='99' WHERE NOME='VarnekCodVeicGen'");
  // None of the three refusals wrote a chain.
  EXPECT_TRUE(ChainOfRow("C5/26_1").empty());

  EXPECT_EQ(Post("ApriCatena", RowMachine("C5/26", 1, 14))["Status"], "1");
  // A row without a note gets a whole one: the asked machine, vehicle 99's generic working for it,
  // and vehicle 99.
  EXPECT_EQ(a.RowNoteOf(5, 1), "MACC:14;LAVO:GEN14;VEIC:99");
  EXPECT_EQ(Post("ApriCatena", RowMachine("C5/26", 2, 14))["Status"], "1");
  // A note without VEIC has its first machine replaced (12 becomes 14, keeping "+14"), its working
  // replaced by GEN14, and ";VEIC:99" appended.
  EXPECT_EQ(a.RowNoteOf(5, 2), "MACC:14+14;LAVO:GEN14;VEIC:99");
  EXPECT_EQ(ChainOfRow("C5/26_2").size(), 4u);
}

TEST_F(JobOrderRoutesTest, ApriCatenaSwitchesTheMachineRelayOnOnceTheChainIsWritten) {
  JobOrderServer& a = *archive_;
  a.AddOrder(6, "C6/26");
  for (int row = 1; row <= 3; ++row) a.AddRow(6, row, "Riga", "MACC:0;LAVO:F01;VEIC:7");

  // The relay is shared across tests, so requests are counted from here.
  const size_t before = relay_->Requests().size();
  EXPECT_EQ(Post("ApriCatena", RowMachine("C6/26", 1, 12)), json({{"Status", "1"}, {"Messaggio", ""}}));
  const auto requests = relay_->Requests();
  ASSERT_EQ(requests.size(), before + 1);
  EXPECT_EQ(requests.back().method, "GET");
  EXPECT_EQ(requests.back().path, "/rpc/Switch.Set");
  // The relay is switched with a GET carrying id=0 and on=true, and it is sent only after the
  // chain (checked next) was written.
  EXPECT_EQ(test::RecordedQuery(requests.back().query), test::RecordedQuery({{"id", "0"}, {"on", "true"}}));
  EXPECT_EQ(ChainOfRow("C6/26_1").at(2).at(1), "MACC012");

  // A relay that fails, or never answers, is a warning: the chain stays.
  const std::string warning = "L'interruttore Shelly non è stato acceso\r\n";
  struct Case {
    int row;
    int machine;
    std::string cause;
  };
  const Case cases[] = {
      {2, 15, "Risposta HTTP 500 da " + failing_relay_->BaseUrl() + "/rpc/Switch.Set?id=0&on=true"},
      {3, 16, "Nessuna risposta da 127.0.0.1:" + std::to_string(silent_relay_->Port()) + " entro 5000 ms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.machine);
    EXPECT_EQ(Post("ApriCatena", RowMachine("C6/26", c.row, c.machine)),
              json({{"Status", "2"}, {"Messaggio", warning + c.cause}}));
    EXPECT_EQ(ChainOfRow("C6/26_" + std::to_string(c.row)).size(), 4u);
  }
}

// A CHECK constraint makes the DATO4 insert fail. It is dropped right after the call so the later
// tests can write their chains.
TEST_F(JobOrderRoutesTest, ApriCatenaLeavesTheRelayOffWhenTheChainIsNotWritten) {
  JobOrderServer& a = *archive_;
  a.AddOrder(7, "C7/26");
  a.AddRow(7, 1, "Riga", "MACC:0;LAVO:F01;VEIC:7");
  // The archive refuses the row's DATO4, so the chain cannot be written.
  a.ExecArchive("ALTER TABLE VARNEKLOG ADD CONSTRAINT CK_NO_C7 CHECK (DATOINPUT IS NULL OR DATOINPUT <> 'C7/26_1')");
  const size_t before = relay_->Requests().size();
  const json answer = Post("ApriCatena", RowMachine("C7/26", 1, 12));
  a.ExecArchive("ALTER TABLE VARNEKLOG DROP CONSTRAINT CK_NO_C7");
  EXPECT_EQ(answer["Status"], "0");
  // The refusal carries the database's error, which names the constraint.
  EXPECT_NE(answer["Messaggio"].get<std::string>().find("CK_NO_C7"), std::string::npos) << answer.dump();
  EXPECT_EQ(relay_->Requests().size(), before);
  // No reading with the series survives, so the DATO1 to DATO3 readings written before the failing
  // DATO4 were not kept either.
  EXPECT_TRUE(a.Rows("SELECT ID FROM VARNEKLOG WHERE DATOINPUT='C7/26'").empty());
}

}  // namespace
}  // namespace varnek::production
