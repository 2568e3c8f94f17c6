/*
 * Tests the main reading log in four parts: the stored texts of its three enums, column widths
 * that cut record texts, the chain list with its one-based positions and fan-out setters, and the
 * access object on a fresh archive. A reading enters as ENTRANTE with no chain id. Once confirmed,
 * it gets a chain id from GenIdCatena, an opening or closing kind, and a link to the other chain.
 * The access queries find entering readings, open unlinked chains, the latest closed chains and
 * the latest reading of a user. The fixture creates the access object on first use. Its Exec
 * writes through a separate connection so that committed changes land before the shared
 * transaction reads.
 */
#include "production/VarnekLog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/Exceptions.h"
#include "db/Database.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "support/TestEnvironment.h"

namespace varnek {
namespace {

using enum TStatus;
using enum TClassInCatena;
using enum TTipoCatena;

// ---------------------------------------------------------------------------------------------------------------
// Stored texts and records
// ---------------------------------------------------------------------------------------------------------------

TEST(VarnekLogText, EveryValueRoundTripsAndUnknownTextsAreNotDefined) {
  // Each value's text converts back to the same value, including sNonDefinito, whose text is
  // empty.
  for (TStatus value : {sNonDefinito, sEntrante, sDatoNonValido, sDatoAbbandonato, sConfermato})
    EXPECT_EQ(StatusFromText(ToText(value)), value) << ToText(value);
  for (TClassInCatena value : {cicNonDefinito, cicDato1, cicDato2, cicDato3, cicDato4})
    EXPECT_EQ(ClassInCatenaFromText(ToText(value)), value) << ToText(value);
  for (TTipoCatena value : {tcNonDefinito, tcApertura, tcChiusura})
    EXPECT_EQ(TipoCatenaFromText(ToText(value)), value) << ToText(value);

  EXPECT_EQ(ToText(sNonDefinito), "");
  EXPECT_EQ(ToText(sEntrante), "ENTRANTE");
  EXPECT_EQ(ToText(sDatoNonValido), "DATONONVALIDO");
  EXPECT_EQ(ToText(sDatoAbbandonato), "DATOABBANDONATO");
  EXPECT_EQ(ToText(sConfermato), "CONFERMATO");
  EXPECT_EQ(ToText(cicDato4), "DATO4");
  EXPECT_EQ(ToText(tcApertura), "APERTURA");
  EXPECT_EQ(ToText(tcChiusura), "CHIUSURA");

  // Matching is exact. Lower case or a leading or trailing space reads as sNonDefinito, with no
  // trimming or case folding.
  for (const char* unknown : {"confermato", "CONFERMATO ", " ENTRANTE", "X"})
    EXPECT_EQ(StatusFromText(unknown), sNonDefinito) << unknown;
  for (const char* unknown : {"dato1", "DATO5", "DATO"})
    EXPECT_EQ(ClassInCatenaFromText(unknown), cicNonDefinito) << unknown;
  for (const char* unknown : {"Apertura", "CHIUSURA1"})
    EXPECT_EQ(TipoCatenaFromText(unknown), tcNonDefinito) << unknown;
}

// Each field keeps at most its width in characters, not bytes. An exact-width text survives whole
// and two extra characters are cut off. Width+3 "è" (two bytes each in UTF-8) keep 2*width bytes,
// that is, width whole characters.
TEST(VarnekLogData, TextFieldsAreCutToTheirColumnWidths) {
  struct Field {
    const char* name;
    size_t width;
    // Writes the value through the field's assignment and returns what the field then holds, so
    // one table drives the checks for all seven fields.
    std::function<std::string(TVarnekLogData&, const std::string&)> assign;
  };
  const Field fields[] = {
      {"Certificato", 128, [](auto& r, auto& v) { r.Certificato = v; return r.Certificato.Str(); }},
      {"DatoInput", 64, [](auto& r, auto& v) { r.DatoInput = v; return r.DatoInput.Str(); }},
      {"Status", 64, [](auto& r, auto& v) { r.Status = v; return r.Status.Str(); }},
      {"Messaggio", 128, [](auto& r, auto& v) { r.Messaggio = v; return r.Messaggio.Str(); }},
      {"ClassInCatena", 64, [](auto& r, auto& v) { r.ClassInCatena = v; return r.ClassInCatena.Str(); }},
      {"TipoCatena", 10, [](auto& r, auto& v) { r.TipoCatena = v; return r.TipoCatena.Str(); }},
      {"ControlloCodice", 64, [](auto& r, auto& v) { r.ControlloCodice = v; return r.ControlloCodice.Str(); }},
  };
  for (const Field& field : fields) {
    TVarnekLogData record;
    std::string exact(field.width, 'a');
    EXPECT_EQ(field.assign(record, exact), exact) << field.name;
    EXPECT_EQ(field.assign(record, exact + "bc"), exact) << field.name;
    std::string accented;
    for (size_t i = 0; i < field.width + 3; ++i) accented += "è";
    EXPECT_EQ(field.assign(record, accented), accented.substr(0, 2 * field.width)) << field.name;
  }
  TVarnekLogData record;
  // Note has no width, so all 5000 characters stay.
  record.Note = std::string(5000, 'n');  // no limit
  EXPECT_EQ(record.Note.size(), 5000u);
}

TEST(VarnekLogData, EnumerationPropertiesUseTheStoredTexts) {
  TVarnekLogData record;
  // A fresh record's empty Status reads as sNonDefinito.
  EXPECT_EQ(record.GetStatus(), sNonDefinito);
  record.SetStatus(sDatoAbbandonato);
  record.SetClassInCatena(cicDato3);
  record.SetTipoCatena(tcChiusura);
  EXPECT_EQ(record.Status, "DATOABBANDONATO");
  EXPECT_EQ(record.ClassInCatena, "DATO3");
  EXPECT_EQ(record.TipoCatena, "CHIUSURA");
  // Writing the text directly skips the setter. A text that differs only in case reads back as
  // sNonDefinito.
  record.Status = "Confermato";
  EXPECT_EQ(record.GetStatus(), sNonDefinito);
}

// ---------------------------------------------------------------------------------------------------------------
// Chain list
// ---------------------------------------------------------------------------------------------------------------

TVarnekLogCatenaData CatenaDi(std::vector<std::string> testi) {
  // Records are appended in order with only DatoInput set, so their position comes from the order
  // of AddNew alone.
  TVarnekLogCatenaData catena;
  for (const std::string& testo : testi) catena.AddNew().DatoInput = testo;
  return catena;
}

TEST(VarnekLogCatena, CompletamentoCountsTheRecords) {
  // The expected sets are indexed by record count. ClassInCatena is never set on these records, so
  // GetCompletamento follows the count alone and stops at DATO4: three records give DATO1 to
  // DATO3, and a fifth adds nothing.
  const TClassInCatenaSet expected[] = {
      {},
      {cicDato1},
      {cicDato1, cicDato2},
      {cicDato1, cicDato2, cicDato3},
      {cicDato1, cicDato2, cicDato3, cicDato4},
      {cicDato1, cicDato2, cicDato3, cicDato4},  // five: the same as four
  };
  for (size_t count = 0; count < std::size(expected); ++count) {
    TVarnekLogCatenaData catena = CatenaDi(std::vector<std::string>(count, "x"));
    EXPECT_TRUE(catena.GetCompletamento() == expected[count]) << count << " records";
  }
  // Two sets of equal size but different members compare unequal.
  EXPECT_FALSE((TClassInCatenaSet{cicDato1, cicDato2}) == (TClassInCatenaSet{cicDato1, cicDato3}));
}

TEST(VarnekLogCatena, PositionsAreOneBasedAndMissingOnesFailWithAMessage) {
  TVarnekLogCatenaData catena = CatenaDi({"mario", "100"});
  EXPECT_EQ(catena.Dato1().DatoInput, "mario");
  EXPECT_EQ(catena.Dato2().DatoInput, "100");
  // Last returns the same object as the highest position, not a copy.
  EXPECT_EQ(&catena.Last(), &catena.Dato2());

  struct Case {
    std::function<void()> ask;
    const char* message;
  };
  TVarnekLogCatenaData vuota;
  // Dato(n) counts from one, so Dato(0) is missing. Item counts from zero, so with two records
  // both Item(2) and Item(-1) fail. Last on an empty chain reports index -1, the count minus one.
  const Case cases[] = {
      {[&] { catena.Dato3(); }, "Lettura DATO3 non presente: la catena ha 2 letture"},
      {[&] { catena.Dato4(); }, "Lettura DATO4 non presente: la catena ha 2 letture"},
      {[&] { catena.Dato(0); }, "Lettura DATO0 non presente: la catena ha 2 letture"},
      {[&] { vuota.Dato1(); }, "Lettura DATO1 non presente: la catena ha 0 letture"},
      {[&] { catena.Item(2); }, "Indice 2 non valido: la catena ha 2 letture"},
      {[&] { catena.Item(-1); }, "Indice -1 non valido: la catena ha 2 letture"},
      {[&] { vuota.Last(); }, "Indice -1 non valido: la catena ha 0 letture"},
  };
  // Each request must throw EOperationError with exactly this message. Returning normally is a
  // failure, and any other exception type escapes the test.
  for (const Case& c : cases) {
    try {
      c.ask();
      ADD_FAILURE() << "no error for: " << c.message;
    } catch (const EOperationError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

TEST(VarnekLogCatena, SettersReachEveryRecordAndGettersReadTheFirst) {
  // On an empty chain the getters return 0 or tcNonDefinito instead of throwing, unlike Dato1.
  TVarnekLogCatenaData catena;
  EXPECT_EQ(catena.GetIdCatena(), 0);
  EXPECT_EQ(catena.GetTipoCatena(), tcNonDefinito);
  EXPECT_EQ(catena.GetFlag1(), 0);

  catena = CatenaDi({"a", "b", "c"});
  catena.SetStatus(sConfermato);
  catena.SetIdCatena(41);
  catena.SetTipoCatena(tcApertura);
  catena.SetIdCatenaColl(42);
  catena.SetFlag1(1);
  // Each setter has written its value into every record of the chain.
  for (const auto& record : catena) {
    EXPECT_EQ(record->GetStatus(), sConfermato);
    EXPECT_EQ(record->IdCatena, 41);
    EXPECT_EQ(record->GetTipoCatena(), tcApertura);
    EXPECT_EQ(record->IdCatenaColl, 42);
    EXPECT_EQ(record->Flag1, 1);
  }
  // The getters read only the first record, so changing Dato2 leaves GetIdCatena and GetTipoCatena
  // at their earlier values.
  catena.Dato2().IdCatena = 7;
  catena.Dato2().SetTipoCatena(tcChiusura);
  EXPECT_EQ(catena.GetIdCatena(), 41);
  EXPECT_EQ(catena.GetTipoCatena(), tcApertura);
  EXPECT_EQ(catena.GetFlag1(), 1);
}

// ---------------------------------------------------------------------------------------------------------------
// Access on a fresh archive
// ---------------------------------------------------------------------------------------------------------------

class VarnekLogAccessTest : public testing::Test {
 protected:
  void SetUp() override {
    file = dir.File("archivio.fdb");
    test::CreateFixtureDatabase(test::Schema::Archive, file);
    db.Connect(file);
  }

  // The access object is built on first use. A test that calls Exec first makes its changes before
  // the object exists.
  TVarnekLogDataAccess& Log() {
    if (!log) log = std::make_unique<TVarnekLogDataAccess>(db, transaction);
    return *log;
  }

  // A statement in the access object's transaction.
  void Run(const std::string& sql) { Statement(db, transaction, sql).Execute(); }

  // A statement on a connection of its own, committed (before the access object's transaction starts).
  void Exec(const std::string& sql) {
    Database other;
    other.Connect(file);
    Transaction own(other);
    Statement(other, own, sql).Execute();
  }

  // A reading of user 7 with the given text, position and state.
  TVarnekLogData Lettura(const std::string& testo, TClassInCatena posizione, TStatus status = sEntrante,
                         int idCatena = 0, TTipoCatena tipo = tcNonDefinito, int user = 7) {
    // Every reading has the same fixed time. Id stays 0, so UpdateOrInsert assigns a new row.
    TVarnekLogData record;
    record.DataOra = TDateTime::FromParts(2026, 3, 2, 8, 0, 0);
    record.UserAutenticaz = user;
    record.DatoInput = testo;
    record.SetClassInCatena(posizione);
    record.SetStatus(status);
    record.IdCatena = idCatena;
    record.SetTipoCatena(tipo);
    return record;
  }

  // Writes a confirmed chain of user 7 with the given texts.
  int Catena(std::vector<std::string> testi, TTipoCatena tipo, int idCatenaColl = 0, int user = 7) {
    // A fresh chain id from GenIdCatena is used for every text. The first text is placed at DATO1,
    // the second at DATO2 and so on, and each row is confirmed.
    int id = Log().GenIdCatena();
    for (size_t i = 0; i < testi.size(); ++i) {
      TVarnekLogData record =
          Lettura(testi[i], ClassInCatenaDiPosizione(static_cast<int>(i) + 1), sConfermato, id, tipo, user);
      record.IdCatenaColl = idCatenaColl;
      Log().UpdateOrInsert(record);
    }
    return id;
  }

  // Lists DatoInput in chain order so chains can be compared as plain text vectors.
  std::vector<std::string> Testi(const TVarnekLogCatenaData& catena) {
    std::vector<std::string> testi;
    for (const auto& record : catena) testi.push_back(record->DatoInput.Str());
    return testi;
  }

  test::TempDir dir;
  std::string file;
  Database db;
  Transaction transaction{db, TransactionKind::Snapshot};
  std::unique_ptr<TVarnekLogDataAccess> log;
};

// Two records without an id get consecutive ids. Confirming "100" into chain 5 takes it out of the
// entering readings. A record given Id 1000 keeps that id and is written as a new row. When chain
// 5 loads, second, whose id is lower, comes before explicitId.
TEST_F(VarnekLogAccessTest, ARecordWithoutIdTakesOneAndIsThenUpdatedInPlace) {
  TVarnekLogData first = Lettura("mario", cicDato1);
  TVarnekLogData second = Lettura("100", cicDato2);
  Log().UpdateOrInsert(first);
  Log().UpdateOrInsert(second);
  EXPECT_GT(first.Id, 0);
  EXPECT_EQ(second.Id, first.Id + 1);

  second.SetStatus(sConfermato);
  second.IdCatena = 5;
  Log().UpdateOrInsert(second);
  TVarnekLogData explicitId = Lettura("A", cicDato3, sConfermato, 5);
  explicitId.Id = 1000;
  Log().UpdateOrInsert(explicitId);
  EXPECT_EQ(explicitId.Id, 1000);

  TVarnekLogCatenaData entranti, catena;
  ASSERT_TRUE(Log().FindEntranti(7, entranti));
  EXPECT_EQ(Testi(entranti), std::vector<std::string>{"mario"});
  ASSERT_TRUE(Log().LoadCatena(5, catena));
  ASSERT_EQ(catena.Count(), 2);
  EXPECT_EQ(catena.Dato1(), second);
  EXPECT_EQ(catena.Dato2(), explicitId);
}

TEST_F(VarnekLogAccessTest, EmptyTextsAndZeroNumbersAreStoredAsNullAndReadBackUnchanged) {
  TVarnekLogData empty;
  // Only zero becomes NULL, so -1 is stored. LoadCatena(-1) then gathers rows marked that way.
  empty.IdCatena = -1;  // abandoned or invalid: stored as it is
  Log().UpdateOrInsert(empty);

  TVarnekLogData full;
  // Milliseconds, accents, apostrophes and a 300-character note must all survive the round trip
  // unchanged.
  full.DataOra = TDateTime::FromParts(2026, 12, 13, 10, 20, 30, 456);
  full.Certificato = "cert";
  full.UserAutenticaz = 7;
  full.DatoInput = "dell'Orto";
  full.SetStatus(sConfermato);
  full.Messaggio = "DATO1 dell'Orto riconosciuto";
  full.SetClassInCatena(cicDato1);
  full.IdCatena = 3;
  full.SetTipoCatena(tcApertura);
  full.IdCatenaColl = 4;
  full.Note = std::string(300, 'x') + " caffè";
  full.Flag1 = 1;
  full.CodiceSituazione = 2;
  full.ControlloCodice = "PRODUZIONE";
  Log().UpdateOrInsert(full);

  // TUTTINULL is 1 only when every column except ID_CATENA is NULL. ID_CATENA is read separately
  // to show that -1 was kept.
  Statement nulls(db, transaction,
                  "SELECT ID_CATENA, IIF(DATAORA IS NULL AND CERTIFICATO IS NULL AND USER_AUTENTICAZ IS NULL AND "
                  "DATOINPUT IS NULL AND STATUS IS NULL AND MESSAGGIO IS NULL AND CLASS_IN_CATENA IS NULL AND "
                  "TIPO_CATENA IS NULL AND ID_CATENA_COLL IS NULL AND NOTE IS NULL AND FLAG1 IS NULL AND "
                  "CODICESITUAZIONE IS NULL AND CONTROLLOCODICE IS NULL, 1, 0) AS TUTTINULL "
                  "FROM VARNEKLOG WHERE ID=:ID");
  nulls.Bind("ID", empty.Id);
  ASSERT_TRUE(nulls.ExecuteAndFetchFirst());
  EXPECT_EQ(nulls.Current().AsInteger("ID_CATENA"), -1);
  EXPECT_EQ(nulls.Current().AsInteger("TUTTINULL"), 1);

  TVarnekLogCatenaData abbandonate, catena;
  ASSERT_TRUE(Log().LoadCatena(-1, abbandonate));
  ASSERT_EQ(abbandonate.Count(), 1);
  EXPECT_EQ(abbandonate.Dato1(), empty);
  ASSERT_TRUE(Log().LoadCatena(3, catena));
  ASSERT_EQ(catena.Count(), 1);
  EXPECT_EQ(catena.Dato1(), full);
}

TEST_F(VarnekLogAccessTest, TextsAreCutWhenWrittenAndWhenReadAndUnknownStatusReadsAsNotDefined) {
  // The archive owns the column types: wider columns still give the record's widths.
  Exec("ALTER TABLE VARNEKLOG ALTER DATOINPUT TYPE VARCHAR(100), ALTER TIPO_CATENA TYPE VARCHAR(20)");
  Exec("INSERT INTO VARNEKLOG (ID, ID_CATENA, DATOINPUT, TIPO_CATENA, STATUS) VALUES (500, 9, '" +
       std::string(100, 'd') + "', 'APERTURA_LUNGA', 'confermato')");
  // Written with a 70-character text and a 14-character kind. The record cuts these to 64 and 10
  // before writing.
  TVarnekLogData written = Lettura(std::string(70, 'w'), cicDato2, sConfermato, 9);
  written.TipoCatena = "CHIUSURA_LUNGA";
  Log().UpdateOrInsert(written);

  TVarnekLogCatenaData catena;
  ASSERT_TRUE(Log().LoadCatena(9, catena));
  ASSERT_EQ(catena.Count(), 2);
  // The raw row is cut when read: 100 'd' become 64, and "APERTURA_LUNGA" becomes "APERTURA_L".
  // "confermato" is not an exact match, so it reads as sNonDefinito. The cut kind matches no
  // value, so it reads as tcNonDefinito.
  EXPECT_EQ(catena.Dato1().DatoInput, std::string(64, 'w'));  // the generator's first id comes before 500
  EXPECT_EQ(catena.Dato1().TipoCatena, "CHIUSURA_L");
  EXPECT_EQ(catena.Dato2().DatoInput, std::string(64, 'd'));
  EXPECT_EQ(catena.Dato2().TipoCatena, "APERTURA_L");
  EXPECT_EQ(catena.Dato2().GetStatus(), sNonDefinito);
  EXPECT_EQ(catena.Dato2().GetTipoCatena(), tcNonDefinito);
}

TEST_F(VarnekLogAccessTest, EnteringReadingsAndOpenChainsOfTheUser) {
  // User 7: two open chains (the newer one with DATO1 "luigi"), one closed pair, entering and refused readings.
  int aperta = Catena({"mario", "100", "A"}, tcApertura);
  int chiusa = Catena({"mario", "200", "B"}, tcApertura);
  int chiusura = Catena({"mario", "200", "B"}, tcChiusura, chiusa);
  // Links the opening chain to its closing chain. Without this, chiusa would also count as open
  // and unlinked, and the expected lists would change.
  Run("UPDATE VARNEKLOG SET ID_CATENA_COLL=" + std::to_string(chiusura) + " WHERE ID_CATENA=" + std::to_string(chiusa));
  int apertaLuigi = Catena({"luigi", "100", "A"}, tcApertura);
  Catena({"mario", "100", "A"}, tcApertura, 0, 8);  // another user's chain
  // Only user 7's ENTRANTE readings are entering. "300" is refused with chain -1, and "x" belongs
  // to user 8.
  for (TVarnekLogData record : {Lettura("mario", cicDato1), Lettura("300", cicDato2, sDatoNonValido, -1),
                                Lettura("100", cicDato2), Lettura("x", cicDato1, sEntrante, 0, tcNonDefinito, 8)})
    Log().UpdateOrInsert(record);

  TVarnekLogCatenaData entranti;
  ASSERT_TRUE(Log().FindEntranti(7, entranti));
  EXPECT_EQ(Testi(entranti), (std::vector<std::string>{"mario", "100"}));
  EXPECT_EQ(entranti.Dato2().GetClassInCatena(), cicDato2);
  TVarnekLogCatenaData nessuna;
  // A user with no entering readings gets false and an empty chain.
  EXPECT_FALSE(Log().FindEntranti(9, nessuna));
  EXPECT_TRUE(nessuna.Empty());

  int id = 0;
  // Without a text, the latest open unlinked chain of the user comes back. With "mario", only
  // chains whose DATO1 is that text count: chiusa also starts with "mario" but is linked, and user
  // 8's chain belongs to another user.
  ASSERT_TRUE(Log().FindCatenaAperturaNonCollegata(7, id));
  EXPECT_EQ(id, apertaLuigi);  // the latest
  ASSERT_TRUE(Log().FindCatenaAperturaNonCollegata(7, "mario", id));
  EXPECT_EQ(id, aperta);
  EXPECT_FALSE(Log().FindCatenaAperturaNonCollegata(7, "anna", id));
  EXPECT_FALSE(Log().FindCatenaAperturaNonCollegata(9, id));

  std::vector<int> ids;
  ASSERT_TRUE(Log().FindCateneAperturaNonCollegate(7, ids));
  // Newest first: apertaLuigi was generated after aperta.
  EXPECT_EQ(ids, (std::vector<int>{apertaLuigi, aperta}));
  // Found ids are appended after the vector's existing contents, not written over them.
  ids = {99};  // appended after what the caller holds
  ASSERT_TRUE(Log().FindCateneAperturaNonCollegate(7, "luigi", ids));
  EXPECT_EQ(ids, (std::vector<int>{99, apertaLuigi}));
  ids.clear();
  EXPECT_FALSE(Log().FindCateneAperturaNonCollegate(7, "anna", ids));
  EXPECT_TRUE(ids.empty());

  TVarnekLogCatenaData catena;
  ASSERT_TRUE(Log().LoadCatena(aperta, catena));
  EXPECT_EQ(Testi(catena), (std::vector<std::string>{"mario", "100", "A"}));
  // A failed load returns false and leaves the chain's earlier three records in place.
  EXPECT_FALSE(Log().LoadCatena(12345, catena));
  EXPECT_EQ(catena.Count(), 3);
}

TEST_F(VarnekLogAccessTest, LatestReadingAndLatestClosedChains) {
  TVarnekLogData record;
  EXPECT_FALSE(Log().FindUltimaRilevazione(7, record));

  // Closing chains written in an order that differs from their times.
  const int ore[] = {9, 13, 11, 10, 12};
  std::vector<int> chiusure;
  for (int ora : ore) {
    int id = Catena({"mario", "100", "A"}, tcChiusura, 1);
    Run("UPDATE VARNEKLOG SET DATAORA='2026-03-02 " + std::to_string(ora) + ":00' WHERE ID_CATENA=" +
         std::to_string(id));
    chiusure.push_back(id);
  }
  Catena({"mario", "100", "A"}, tcApertura);  // not a closing chain
  Catena({"anna", "100", "A"}, tcChiusura, 1, 8);

  std::vector<int> ids;
  ASSERT_TRUE(Log().FindUltimeCateneChiuse(7, 3, ids));
  // Hours 9, 13, 11, 10, 12 by index. The newest three are 13 (index 1), 12 (index 4) and 11
  // (index 2). The opening chain and user 8's chain are never counted.
  EXPECT_EQ(ids, (std::vector<int>{chiusure[1], chiusure[4], chiusure[2]}));
  ids.clear();
  // Asking for more chains than exist returns all five, with no error.
  ASSERT_TRUE(Log().FindUltimeCateneChiuse(7, 10, ids));
  EXPECT_EQ(ids.size(), 5u);
  ids.clear();
  EXPECT_FALSE(Log().FindUltimeCateneChiuse(9, 3, ids));

  // The latest accepted or entering reading: later refused and abandoned ones are passed over.
  TVarnekLogData entrante = Lettura("mario", cicDato1);
  Log().UpdateOrInsert(entrante);
  // Refused and abandoned readings are written after the entering one, yet the search passes over
  // them and returns the entering reading.
  for (TStatus status : {sDatoNonValido, sDatoAbbandonato}) {
    TVarnekLogData scartata = Lettura("zzz", cicDato2, status, -1);
    Log().UpdateOrInsert(scartata);
  }
  ASSERT_TRUE(Log().FindUltimaRilevazione(7, record));
  EXPECT_EQ(record, entrante);
}

TEST_F(VarnekLogAccessTest, ConfirmingAndClosingAChainRewritesItsRows) {
  TVarnekLogCatenaData catena;
  // Each record is written first, so it carries its id when copied into the chain. The later
  // rewrites then update these rows instead of adding new ones.
  for (auto [testo, posizione] : {std::pair{"mario", cicDato1}, {"100", cicDato2}, {"A", cicDato3}}) {
    TVarnekLogData record = Lettura(testo, posizione);
    Log().UpdateOrInsert(record);
    catena.Add(record);
  }

  // Confirmed as an opening chain: no longer entering, now open.
  int idApertura = Log().GenIdCatena();
  catena.SetIdCatena(idApertura);
  catena.SetStatus(sConfermato);
  catena.SetTipoCatena(tcApertura);
  // Confirmed, given a chain id and marked as opening, the rows stop being entering and become an
  // open unlinked chain.
  for (const auto& record : catena) Log().UpdateOrInsert(*record);
  TVarnekLogCatenaData entranti;
  EXPECT_FALSE(Log().FindEntranti(7, entranti));
  int id = 0;
  ASSERT_TRUE(Log().FindCatenaAperturaNonCollegata(7, id));
  EXPECT_EQ(id, idApertura);

  // A closing chain links both ways; the opening chain is closed.
  TVarnekLogCatenaData chiusura;
  // The closing chain copies each record with Id reset to 0, so UpdateOrInsert adds new rows
  // instead of overwriting the opening chain's rows.
  for (const auto& record : catena) {
    TVarnekLogData& copia = chiusura.Add(*record);
    copia.Id = 0;
  }
  int idChiusura = Log().GenIdCatena();
  EXPECT_NE(idChiusura, idApertura);
  chiusura.SetIdCatena(idChiusura);
  chiusura.SetTipoCatena(tcChiusura);
  chiusura.SetIdCatenaColl(idApertura);
  // Links both ways. Rewriting the opening rows with IdCatenaColl is what takes that chain out of
  // the open unlinked ones.
  catena.SetIdCatenaColl(idChiusura);
  for (const auto& record : catena) Log().UpdateOrInsert(*record);
  for (const auto& record : chiusura) Log().UpdateOrInsert(*record);
  EXPECT_FALSE(Log().FindCatenaAperturaNonCollegata(7, id));

  TVarnekLogCatenaData riletta;
  ASSERT_TRUE(Log().LoadCatena(idApertura, riletta));
  ASSERT_EQ(riletta.Count(), 3);
  // The reloaded opening chain equals the in-memory one, link included.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(riletta.Item(i), catena.Item(i));
  std::vector<int> chiuse;
  // A limit of 1 returns only the closing chain just written.
  ASSERT_TRUE(Log().FindUltimeCateneChiuse(7, 1, chiuse));
  EXPECT_EQ(chiuse, std::vector<int>{idChiusura});
}

}  // namespace
}  // namespace varnek
