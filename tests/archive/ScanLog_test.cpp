/*
 * Tests the scan-log archive layer in three groups. The first covers the stored texts of reading
 * status, chain position and chain kind, and the width-limited text fields of a Reading. The
 * second covers ReadingChain, an in-memory list of readings with one-based position accessors and
 * setters that reach every record. The third covers ScanLog queries against a fresh archive file.
 * In that fixture one snapshot transaction is shared by Run and by a lazily built ScanLog, while
 * Exec commits on a separate connection and is called before any Log() call.
 */
#include "archive/ScanLog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/Exceptions.h"
#include "db/Database.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "support/TestEnvironment.h"

namespace varnek::archive {
namespace {

using enum ReadingStatus;
using enum ChainPosition;
using enum ChainKind;

// ---------------------------------------------------------------------------------------------------------------
// Stored texts and records
// ---------------------------------------------------------------------------------------------------------------

TEST(VarnekLogText, EveryValueRoundTripsAndUnknownTextsAreNotDefined) {
  // Each value must survive ToText followed by the matching FromText, and the streamed text names
  // the value that failed.
  for (ReadingStatus value : {kUndefined, kEntering, kInvalid, kAbandoned, kConfirmed})
    EXPECT_EQ(ReadingStatusFromText(ToText(value)), value) << ToText(value);
  for (ChainPosition value : {kNoPosition, kReading1, kReading2, kReading3, kReading4})
    EXPECT_EQ(ChainPositionFromText(ToText(value)), value) << ToText(value);
  for (ChainKind value : {kNoKind, kOpening, kClosing})
    EXPECT_EQ(ChainKindFromText(ToText(value)), value) << ToText(value);

  // kUndefined maps to the empty text, so a record whose status was never set reads back as
  // kUndefined.
  EXPECT_EQ(ToText(kUndefined), "");
  EXPECT_EQ(ToText(kEntering), "ENTRANTE");
  EXPECT_EQ(ToText(kInvalid), "DATONONVALIDO");
  EXPECT_EQ(ToText(kAbandoned), "DATOABBANDONATO");
  EXPECT_EQ(ToText(kConfirmed), "CONFERMATO");
  EXPECT_EQ(ToText(kReading4), "DATO4");
  EXPECT_EQ(ToText(kOpening), "APERTURA");
  EXPECT_EQ(ToText(kClosing), "CHIUSURA");

  // Parsing is an exact match: a different case, surrounding blanks or an unknown word all give
  // each enumeration's "none" value rather than an error.
  for (const char* unknown : {"confermato", "CONFERMATO ", " ENTRANTE", "X"})
    EXPECT_EQ(ReadingStatusFromText(unknown), kUndefined) << unknown;
  for (const char* unknown : {"dato1", "DATO5", "DATO"})
    EXPECT_EQ(ChainPositionFromText(unknown), kNoPosition) << unknown;
  for (const char* unknown : {"Apertura", "CHIUSURA1"}) EXPECT_EQ(ChainKindFromText(unknown), kNoKind) << unknown;
}

TEST(VarnekLogData, TextFieldsAreCutToTheirColumnWidths) {
  // Each entry holds a column name for messages, its width in characters, and a setter that
  // assigns a text and returns what the field kept.
  struct Field {
    const char* name;
    size_t width;
    std::function<std::string(Reading&, const std::string&)> assign;
  };
  const Field Fields[] = {
      {"Certificato", 128,
       [](auto& r, auto& v) {
         r.certificate = v;
         return r.certificate.Str();
       }},
      {"DatoInput", 64,
       [](auto& r, auto& v) {
         r.input = v;
         return r.input.Str();
       }},
      {"Status", 64,
       [](auto& r, auto& v) {
         r.status = v;
         return r.status.Str();
       }},
      {"Messaggio", 128,
       [](auto& r, auto& v) {
         r.message = v;
         return r.message.Str();
       }},
      {"ClassInCatena", 64,
       [](auto& r, auto& v) {
         r.position = v;
         return r.position.Str();
       }},
      {"TipoCatena", 10,
       [](auto& r, auto& v) {
         r.chain_kind = v;
         return r.chain_kind.Str();
       }},
      {"ControlloCodice", 64,
       [](auto& r, auto& v) {
         r.button_code = v;
         return r.button_code.Str();
       }},
  };
  for (const Field& field : Fields) {
    Reading record;
    // Worked widths: for "TipoCatena", width 10, a ten-letter text is kept whole and the same text
    // plus "bc" (twelve letters) is cut back to the first ten.
    std::string exact(field.width, 'a');
    EXPECT_EQ(field.assign(record, exact), exact) << field.name;
    EXPECT_EQ(field.assign(record, exact + "bc"), exact) << field.name;
    // With the source in UTF-8, "è" is two bytes, so width + 3 of them is 2 × (width + 3) bytes.
    // Expecting the first 2 × width bytes shows that the limit counts characters, not bytes, and
    // that the cut never splits a character.
    std::string accented;
    for (size_t i = 0; i < field.width + 3; ++i) accented += "è";
    EXPECT_EQ(field.assign(record, accented), accented.substr(0, 2 * field.width)) << field.name;
  }
  Reading record;
  record.note = std::string(5000, 'n');  // no limit
  EXPECT_EQ(record.note.size(), 5000u);
}

TEST(VarnekLogData, EnumerationPropertiesUseTheStoredTexts) {
  // A new record has an empty status text, which reads as kUndefined.
  Reading record;
  EXPECT_EQ(record.CurrentStatus(), kUndefined);
  record.SetStatus(kAbandoned);
  record.SetPosition(kReading3);
  record.SetChainKind(kClosing);
  EXPECT_EQ(record.status, "DATOABBANDONATO");
  EXPECT_EQ(record.position, "DATO3");
  EXPECT_EQ(record.chain_kind, "CHIUSURA");
  // CurrentStatus parses the stored text, so a text in the wrong case gives kUndefined, not
  // kConfirmed.
  record.status = "Confermato";
  EXPECT_EQ(record.CurrentStatus(), kUndefined);
}

// ---------------------------------------------------------------------------------------------------------------
// Chain list
// ---------------------------------------------------------------------------------------------------------------

ReadingChain CatenaDi(std::vector<std::string> texts) {
  // Builds a chain in memory with one record per text; only input is set, so positions and
  // statuses stay empty.
  ReadingChain chain;
  for (const std::string& text : texts) chain.AddNew().input = text;
  return chain;
}

TEST(VarnekLogCatena, CompletamentoCountsTheRecords) {
  // Completion depends only on the record count: n records fill DATO1 to DATOn, and the set is
  // capped at four.
  const ChainPositionSet expected[] = {
      {},
      {kReading1},
      {kReading1, kReading2},
      {kReading1, kReading2, kReading3},
      {kReading1, kReading2, kReading3, kReading4},
      {kReading1, kReading2, kReading3, kReading4},  // five: the same as four
  };
  for (size_t count = 0; count < std::size(expected); ++count) {
    ReadingChain chain = CatenaDi(std::vector<std::string>(count, "x"));
    EXPECT_TRUE(chain.Completion() == expected[count]) << count << " records";
  }
  // Two sets of the same size with different members compare unequal.
  EXPECT_FALSE((ChainPositionSet{kReading1, kReading2}) == (ChainPositionSet{kReading1, kReading3}));
}

TEST(VarnekLogCatena, PositionsAreOneBasedAndMissingOnesFailWithAMessage) {
  ReadingChain chain = CatenaDi({"mario", "100"});
  EXPECT_EQ(chain.Reading1().input, "mario");
  EXPECT_EQ(chain.Reading2().input, "100");
  // Last returns the same object as the last position, not a copy.
  EXPECT_EQ(&chain.Last(), &chain.Reading2());

  struct Case {
    std::function<void()> ask;
    const char* message;
  };
  ReadingChain empty;
  // Position accessors are one-based and name the position in their message; Item is zero-based
  // and names the index. Last on an empty chain asks for index -1, so it fails with the index
  // message. Every case must throw OperationError with exactly this text.
  const Case cases[] = {
      {[&] { chain.Reading3(); }, "Lettura DATO3 non presente: la catena ha 2 letture"},
      {[&] { chain.Reading4(); }, "Lettura DATO4 non presente: la catena ha 2 letture"},
      {[&] { chain.AtPosition(0); }, "Lettura DATO0 non presente: la catena ha 2 letture"},
      {[&] { empty.Reading1(); }, "Lettura DATO1 non presente: la catena ha 0 letture"},
      {[&] { chain.Item(2); }, "Indice 2 non valido: la catena ha 2 letture"},
      {[&] { chain.Item(-1); }, "Indice -1 non valido: la catena ha 2 letture"},
      {[&] { empty.Last(); }, "Indice -1 non valido: la catena ha 0 letture"},
  };
  for (const Case& c : cases) {
    try {
      c.ask();
      // Reached only when the call returned instead of throwing.
      ADD_FAILURE() << "no error for: " << c.message;
    } catch (const OperationError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

TEST(VarnekLogCatena, SettersReachEveryRecordAndGettersReadTheFirst) {
  ReadingChain chain;
  // On an empty chain the getters return zero or kNoKind instead of throwing.
  EXPECT_EQ(chain.ChainId(), 0);
  EXPECT_EQ(chain.CurrentChainKind(), kNoKind);
  EXPECT_EQ(chain.FirstFlag1(), 0);

  chain = CatenaDi({"a", "b", "c"});
  // Each setter writes its value into every record of the chain.
  chain.SetStatus(kConfirmed);
  chain.SetChainId(41);
  chain.SetChainKind(kOpening);
  chain.SetLinkedChainId(42);
  chain.SetFlag1(1);
  for (const auto& record : chain) {
    EXPECT_EQ(record->CurrentStatus(), kConfirmed);
    EXPECT_EQ(record->chain_id, 41);
    EXPECT_EQ(record->CurrentChainKind(), kOpening);
    EXPECT_EQ(record->linked_chain_id, 42);
    EXPECT_EQ(record->flag1, 1);
  }
  // Changing only the second record leaves every getter unchanged, which shows the getters read
  // the first record.
  chain.Reading2().chain_id = 7;
  chain.Reading2().SetChainKind(kClosing);
  EXPECT_EQ(chain.ChainId(), 41);
  EXPECT_EQ(chain.CurrentChainKind(), kOpening);
  EXPECT_EQ(chain.FirstFlag1(), 1);
}

// ---------------------------------------------------------------------------------------------------------------
// Access on a fresh archive
// ---------------------------------------------------------------------------------------------------------------

class VarnekLogAccessTest : public testing::Test {
 protected:
  // Each test gets its own archive file in a temporary directory, created from the archive schema
  // before db connects to it.
  void SetUp() override {
    file = dir.File("archivio.fdb");
    test::CreateFixtureDatabase(test::Schema::kArchive, file);
    db.Connect(file);
  }

  ScanLog& Log() {
    // The ScanLog is built on first use, so SetUp has already connected db when the access object
    // takes the transaction.
    if (!log) log = std::make_unique<ScanLog>(transaction);
    return *log;
  }

  // A statement in the access object's transaction.
  void Run(const std::string& sql) { db::Statement(transaction, sql).Execute(); }

  // A statement on a connection of its own, committed (before the access object's transaction starts).
  void Exec(const std::string& sql) {
    db::Database other{test::TestConnector()};
    other.Connect(file);
    db::Transaction own(other);
    db::Statement(own, sql).Execute();
  }

  // A reading of user 7 with the given text, position and state.
  Reading reading(const std::string& text, ChainPosition position, ReadingStatus status = kEntering, int chain_id = 0,
                  ChainKind kind = kNoKind, int user = 7) {
    // All readings share one fixed timestamp, so any ordering by time has to come from an explicit
    // DATAORA update.
    Reading record;
    record.timestamp = DateTime::FromParts(2026, 3, 2, 8, 0, 0);
    record.user_code = user;
    record.input = text;
    record.SetPosition(position);
    record.SetStatus(status);
    record.chain_id = chain_id;
    record.SetChainKind(kind);
    return record;
  }

  // Writes a confirmed chain of user 7 with the given texts.
  int Catena(std::vector<std::string> texts, ChainKind kind, int linked_chain_id = 0, int user = 7) {
    // Every row of the chain carries the same fresh id from NextChainId, plus the same kind and
    // linked id; texts are written in order at positions 1 upward.
    int id = Log().NextChainId();
    for (size_t i = 0; i < texts.size(); ++i) {
      // i + 1 turns the zero-based text index into the one-based chain position.
      Reading record = reading(texts[i], PositionAt(static_cast<int>(i) + 1), kConfirmed, id, kind, user);
      record.linked_chain_id = linked_chain_id;
      Log().UpdateOrInsert(record);
    }
    return id;
  }

  // Collects the input texts in chain order, so a whole chain can be compared in one step.
  std::vector<std::string> Testi(const ReadingChain& chain) {
    std::vector<std::string> texts;
    for (const auto& record : chain) texts.push_back(record->input.Str());
    return texts;
  }

  test::TempDir dir;
  std::string file;
  db::Database db{test::TestConnector()};
  // A snapshot transaction reads the data as it was when the transaction began, plus its own
  // writes.
  db::Transaction transaction{db, db::TransactionKind::kSnapshot};
  std::unique_ptr<ScanLog> log;
};

TEST_F(VarnekLogAccessTest, ARecordWithoutIdTakesOneAndIsThenUpdatedInPlace) {
  Reading first = reading("mario", kReading1);
  Reading second = reading("100", kReading2);
  Log().UpdateOrInsert(first);
  Log().UpdateOrInsert(second);
  // A zero id marks a new record: inserting it assigns an id from the generator, and consecutive
  // inserts get consecutive ids.
  EXPECT_GT(first.id, 0);
  EXPECT_EQ(second.id, first.id + 1);

  // second keeps the id it was given, so this call updates its row instead of inserting a new one.
  second.SetStatus(kConfirmed);
  second.chain_id = 5;
  Log().UpdateOrInsert(second);
  Reading explicit_id = reading("A", kReading3, kConfirmed, 5);
  // An id set beforehand is kept as given rather than replaced by the generator.
  explicit_id.id = 1000;
  Log().UpdateOrInsert(explicit_id);
  EXPECT_EQ(explicit_id.id, 1000);

  ReadingChain entering, chain;
  // Only "mario" is still entering, because second is now confirmed in chain 5.
  ASSERT_TRUE(Log().FindEntering(7, entering));
  EXPECT_EQ(Testi(entering), std::vector<std::string>{"mario"});
  ASSERT_TRUE(Log().LoadChain(5, chain));
  ASSERT_EQ(chain.Count(), 2);
  // The generator id of second sorts before 1000, so second is DATO1 of the loaded chain.
  EXPECT_EQ(chain.Reading1(), second);
  EXPECT_EQ(chain.Reading2(), explicit_id);
}

TEST_F(VarnekLogAccessTest, EmptyTextsAndZeroNumbersAreStoredAsNullAndReadBackUnchanged) {
  Reading empty;
  empty.chain_id = -1;  // abandoned or invalid: stored as it is
  Log().UpdateOrInsert(empty);

  Reading full;
  full.timestamp = DateTime::FromParts(2026, 12, 13, 10, 20, 30, 456);
  full.certificate = "cert";
  full.user_code = 7;
  full.input = "dell'Orto";
  full.SetStatus(kConfirmed);
  full.message = "DATO1 dell'Orto riconosciuto";
  full.SetPosition(kReading1);
  full.chain_id = 3;
  full.SetChainKind(kOpening);
  full.linked_chain_id = 4;
  full.note = std::string(300, 'x') + " caffè";
  full.flag1 = 1;
  full.situation_code = 2;
  full.button_code = "PRODUZIONE";
  Log().UpdateOrInsert(full);

  // In one value, the query checks that every optional column of the empty record was written as
  // NULL, while ID_CATENA keeps -1.
  db::Statement nulls(transaction,
                      "SELECT ID_CATENA, IIF(DATAORA IS NULL AND CERTIFICATO IS NULL AND USER_AUTENTICAZ IS NULL AND "
                      "DATOINPUT IS NULL AND STATUS IS NULL AND MESSAGGIO IS NULL AND CLASS_IN_CATENA IS NULL AND "
                      "TIPO_CATENA IS NULL AND ID_CATENA_COLL IS NULL AND NOTE IS NULL AND FLAG1 IS NULL AND "
                      "CODICESITUAZIONE IS NULL AND CONTROLLOCODICE IS NULL, 1, 0) AS TUTTINULL "
                      "FROM VARNEKLOG WHERE ID=:ID");
  nulls.Bind("ID", empty.id);
  ASSERT_TRUE(nulls.ExecuteAndFetchFirst());
  EXPECT_EQ(nulls.Current().AsInteger("ID_CATENA"), -1);
  EXPECT_EQ(nulls.Current().AsInteger("TUTTINULL"), 1);

  ReadingChain abandoned, chain;
  ASSERT_TRUE(Log().LoadChain(-1, abandoned));
  ASSERT_EQ(abandoned.Count(), 1);
  // Reading the row back turns the NULLs into empty texts and zero numbers again, so the record
  // compares equal to the one written.
  EXPECT_EQ(abandoned.Reading1(), empty);
  ASSERT_TRUE(Log().LoadChain(3, chain));
  ASSERT_EQ(chain.Count(), 1);
  EXPECT_EQ(chain.Reading1(), full);
}

TEST_F(VarnekLogAccessTest, TextsAreCutWhenWrittenAndWhenReadAndUnknownStatusReadsAsNotDefined) {
  // The archive owns the column types: wider columns still give the record's widths.
  Exec("ALTER TABLE VARNEKLOG ALTER DATOINPUT TYPE VARCHAR(100), ALTER TIPO_CATENA TYPE VARCHAR(20)");
  // Row 500 is written outside the access object, with texts wider than the record fields and a
  // lowercase status.
  Exec("INSERT INTO VARNEKLOG (ID, ID_CATENA, DATOINPUT, TIPO_CATENA, STATUS) VALUES (500, 9, '" +
       std::string(100, 'd') + "', 'APERTURA_LUNGA', 'confermato')");
  // 70 characters against a field width of 64.
  Reading written = reading(std::string(70, 'w'), kReading2, kConfirmed, 9);
  written.chain_kind = "CHIUSURA_LUNGA";
  Log().UpdateOrInsert(written);

  ReadingChain chain;
  ASSERT_TRUE(Log().LoadChain(9, chain));
  ASSERT_EQ(chain.Count(), 2);
  EXPECT_EQ(chain.Reading1().input, std::string(64, 'w'));  // the generator's first id comes before 500
  EXPECT_EQ(chain.Reading1().chain_kind, "CHIUSURA_L");
  EXPECT_EQ(chain.Reading2().input, std::string(64, 'd'));
  EXPECT_EQ(chain.Reading2().chain_kind, "APERTURA_L");
  // Neither "confermato" nor the cut text "APERTURA_L" matches a stored text exactly, so both read
  // as the "none" value.
  EXPECT_EQ(chain.Reading2().CurrentStatus(), kUndefined);
  EXPECT_EQ(chain.Reading2().CurrentChainKind(), kNoKind);
}

TEST_F(VarnekLogAccessTest, EnteringReadingsAndOpenChainsOfTheUser) {
  // user 7: two open chains (the newer one with DATO1 "luigi"), one closed pair, entering and refused readings.
  int open_chain = Catena({"mario", "100", "A"}, kOpening);
  int closed = Catena({"mario", "200", "B"}, kOpening);
  int closing = Catena({"mario", "200", "B"}, kClosing, closed);
  // Linking the first closed chain to its closing chain means neither of them counts as an
  // unlinked opening chain.
  Run("UPDATE VARNEKLOG SET ID_CATENA_COLL=" + std::to_string(closing) + " WHERE ID_CATENA=" + std::to_string(closed));
  int open_for_luigi = Catena({"luigi", "100", "A"}, kOpening);
  Catena({"mario", "100", "A"}, kOpening, 0, 8);  // another user's chain
  // Two entering readings of user 7 form its entering chain; the refused reading (chain -1) and
  // user 8's reading stay out of it.
  for (Reading record : {reading("mario", kReading1), reading("300", kReading2, kInvalid, -1),
                         reading("100", kReading2), reading("x", kReading1, kEntering, 0, kNoKind, 8)})
    Log().UpdateOrInsert(record);

  ReadingChain entering;
  ASSERT_TRUE(Log().FindEntering(7, entering));
  EXPECT_EQ(Testi(entering), (std::vector<std::string>{"mario", "100"}));
  EXPECT_EQ(entering.Reading2().CurrentPosition(), kReading2);
  ReadingChain none;
  // With no rows found, the call returns false and leaves the chain empty.
  EXPECT_FALSE(Log().FindEntering(9, none));
  EXPECT_TRUE(none.Empty());

  int id = 0;
  ASSERT_TRUE(Log().FindUnlinkedOpeningChain(7, id));
  // Without a text, the newest unlinked opening chain is returned; with a text, only chains whose
  // DATO1 matches that text count.
  EXPECT_EQ(id, open_for_luigi);  // the latest
  ASSERT_TRUE(Log().FindUnlinkedOpeningChain(7, "mario", id));
  EXPECT_EQ(id, open_chain);
  EXPECT_FALSE(Log().FindUnlinkedOpeningChain(7, "anna", id));
  EXPECT_FALSE(Log().FindUnlinkedOpeningChain(9, id));

  std::vector<int> ids;
  ASSERT_TRUE(Log().FindUnlinkedOpeningChains(7, ids));
  // Newest first, the same order the single-chain call chooses from.
  EXPECT_EQ(ids, (std::vector<int>{open_for_luigi, open_chain}));
  ids = {99};  // appended after what the caller holds
  ASSERT_TRUE(Log().FindUnlinkedOpeningChains(7, "luigi", ids));
  EXPECT_EQ(ids, (std::vector<int>{99, open_for_luigi}));
  ids.clear();
  // With no match, the call returns false and appends nothing.
  EXPECT_FALSE(Log().FindUnlinkedOpeningChains(7, "anna", ids));
  EXPECT_TRUE(ids.empty());

  ReadingChain chain;
  ASSERT_TRUE(Log().LoadChain(open_chain, chain));
  EXPECT_EQ(Testi(chain), (std::vector<std::string>{"mario", "100", "A"}));
  // A failed load leaves the chain as it was, with its three records.
  EXPECT_FALSE(Log().LoadChain(12345, chain));
  EXPECT_EQ(chain.Count(), 3);
}

TEST_F(VarnekLogAccessTest, LatestReadingAndLatestClosedChains) {
  Reading record;
  // On an empty archive there is no latest reading.
  EXPECT_FALSE(Log().FindLatestReading(7, record));

  // Closing chains written in an order that differs from their times.
  const int ore[] = {9, 13, 11, 10, 12};
  std::vector<int> closings;
  for (int hour : ore) {
    int id = Catena({"mario", "100", "A"}, kClosing, 1);
    // Times are set after writing, so id order and time order differ.
    Run("UPDATE VARNEKLOG SET DATAORA='2026-03-02 " + std::to_string(hour) +
        ":00' WHERE ID_CATENA=" + std::to_string(id));
    closings.push_back(id);
  }
  Catena({"mario", "100", "A"}, kOpening);  // not a closing chain
  Catena({"anna", "100", "A"}, kClosing, 1, 8);

  std::vector<int> ids;
  ASSERT_TRUE(Log().FindLatestClosedChains(7, 3, ids));
  // Worked order: closings[0..4] have hours 9, 13, 11, 10 and 12, so the three latest are 13, 12
  // and 11, that is closings[1], [4] and [2]. The opening chain and user 8's chain are not
  // counted.
  EXPECT_EQ(ids, (std::vector<int>{closings[1], closings[4], closings[2]}));
  ids.clear();
  ASSERT_TRUE(Log().FindLatestClosedChains(7, 10, ids));
  // A limit above the number of chains returns all five.
  EXPECT_EQ(ids.size(), 5u);
  ids.clear();
  EXPECT_FALSE(Log().FindLatestClosedChains(9, 3, ids));

  // The latest accepted or entering reading: later refused and abandoned ones are passed over.
  Reading entering_reading = reading("mario", kReading1);
  Log().UpdateOrInsert(entering_reading);
  for (ReadingStatus status : {kInvalid, kAbandoned}) {
    Reading discarded = reading("zzz", kReading2, status, -1);
    Log().UpdateOrInsert(discarded);
  }
  ASSERT_TRUE(Log().FindLatestReading(7, record));
  EXPECT_EQ(record, entering_reading);
}

TEST_F(VarnekLogAccessTest, ConfirmingAndClosingAChainRewritesItsRows) {
  ReadingChain chain;
  for (auto [text, position] : {std::pair{"mario", kReading1}, {"100", kReading2}, {"A", kReading3}}) {
    Reading record = reading(text, position);
    Log().UpdateOrInsert(record);
    // Each record already has its id from UpdateOrInsert, so writing the chain later updates these
    // same rows.
    chain.Add(record);
  }

  // Confirmed as an opening chain: no longer entering, now open.
  int opening_id = Log().NextChainId();
  chain.SetChainId(opening_id);
  chain.SetStatus(kConfirmed);
  chain.SetChainKind(kOpening);
  // Every record still carries its id, so these rows are rewritten in place and stop being
  // entering.
  for (const auto& record : chain) Log().UpdateOrInsert(*record);
  ReadingChain entering;
  EXPECT_FALSE(Log().FindEntering(7, entering));
  int id = 0;
  ASSERT_TRUE(Log().FindUnlinkedOpeningChain(7, id));
  EXPECT_EQ(id, opening_id);

  // A closing chain links both ways; the opening chain is closed.
  ReadingChain closing;
  for (const auto& record : chain) {
    Reading& copy = closing.Add(*record);
    // Zeroing the id makes each copy insert a new row instead of overwriting the opening chain's
    // row.
    copy.id = 0;
  }
  int closing_id = Log().NextChainId();
  EXPECT_NE(closing_id, opening_id);
  closing.SetChainId(closing_id);
  closing.SetChainKind(kClosing);
  closing.SetLinkedChainId(opening_id);
  // The opening chain is linked back to the closing chain and rewritten, which removes it from the
  // unlinked opening chains.
  chain.SetLinkedChainId(closing_id);
  for (const auto& record : chain) Log().UpdateOrInsert(*record);
  for (const auto& record : closing) Log().UpdateOrInsert(*record);
  EXPECT_FALSE(Log().FindUnlinkedOpeningChain(7, id));

  ReadingChain reread;
  ASSERT_TRUE(Log().LoadChain(opening_id, reread));
  ASSERT_EQ(reread.Count(), 3);
  // Reading the chain back must give exactly the records held in memory, including the links and
  // status set above.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(reread.Item(i), chain.Item(i));
  std::vector<int> closed_chains;
  ASSERT_TRUE(Log().FindLatestClosedChains(7, 1, closed_chains));
  EXPECT_EQ(closed_chains, std::vector<int>{closing_id});
}

}  // namespace
}  // namespace varnek::archive
