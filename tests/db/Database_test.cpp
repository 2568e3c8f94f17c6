/*
 * Tests the database layer against a small database made fresh for each test. The program's text
 * is converted to and from each column's character set. Values are bound by name and read by type,
 * with NULL reading as empty. Transactions commit or roll back according to how their scope ends.
 * Catalogue checks return quoted stored names, and the connection pool reuses, validates, times
 * out and cancels attachments. CountRows reads through a second connection, so it sees only
 * committed rows.
 */
#include "db/Database.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ibase.h>

#include <stdexcept>
#include <thread>

#include "common/Exceptions.h"
#include "db/CancellableWork.h"
#include "db/Catalogue.h"
#include "db/ConnectionPool.h"
#include "db/SqlScript.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "support/TestEnvironment.h"

namespace varnek::db {
namespace {

using test::TempDir;

// A small database of its own with the column kinds the management system uses.
class DatabaseTest : public testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_.File("t.fdb");
    // The columns cover the database's default character set, no character set, UTF8, padded CHAR,
    // scaled NUMERIC, dates and a text BLOB. The generator serves the catalogue test.
    CreateDatabaseFromScripts(test::TestConnector(), file_, {R"(
      CREATE TABLE T (
        ID INTEGER NOT NULL PRIMARY KEY,
        NOME VARCHAR(20),
        RAW VARCHAR(20) CHARACTER SET NONE,
        UNI VARCHAR(20) CHARACTER SET UTF8,
        CODICE CHAR(6),
        QTA NUMERIC(15,4),
        PREZZO DOUBLE PRECISION,
        DATA TIMESTAMP,
        GIORNO DATE,
        NOTE BLOB SUB_TYPE TEXT
      );
      CREATE GENERATOR GEN_T;
    )"});
    db_.Connect(file_);
  }

  // A read-committed transaction on a separate connection counts only committed rows, which is how
  // the tests tell a commit from a rollback.
  int64_t CountRows() {
    Database other{test::TestConnector()};
    other.Connect(file_);
    Transaction transaction(other, TransactionKind::kReadCommitted);
    Statement count(transaction, "SELECT COUNT(*) AS N FROM T");
    count.ExecuteAndFetchFirst();
    return count.Current().AsInteger("N");
  }

  TempDir dir_;
  std::string file_;
  // db_ is declared last, so it is destroyed first, before dir_ and file_.
  Database db_{test::TestConnector()};
};

TEST_F(DatabaseTest, TextsRoundTripUnchangedWhateverTheColumnCharset) {
  Transaction transaction(db_, TransactionKind::kSnapshot);
  // :NOME appears twice, and one bound value fills both places.
  Statement insert(transaction, "INSERT INTO T (ID, NOME, RAW, NOTE) VALUES (:ID, :NOME, :NOME, :NOTE)");
  const std::string italian = "L'unità è già pronta: caffè";  // apostrophe and accents
  // Parameter names are matched ignoring case, so "nome" binds :NOME. Bind returns the statement,
  // so calls chain and end in Execute.
  insert.Bind("ID", 1).Bind("nome", "dell'Orto àèìòù").Bind("NOTE", italian).Execute();
  Statement select(transaction, "SELECT NOME, RAW, NOTE FROM T WHERE NOME = :NOME");
  select.Bind("NOME", "dell'Orto àèìòù");
  ASSERT_TRUE(select.ExecuteAndFetchFirst());
  EXPECT_EQ(select.Current().AsString("nome"), "dell'Orto àèìòù");
  EXPECT_EQ(select.Current().AsString("RAW"), "dell'Orto àèìòù");
  EXPECT_EQ(select.Current().AsString("NOTE"), italian);
}

TEST_F(DatabaseTest, Cp1252BytesInAColumnWithoutCharsetReadAsUtf8) {
  Transaction transaction(db_);
  // Written by another program as cp1252 bytes: "caffè" with 0xE8.
  Statement insert(transaction,
                   "INSERT INTO T (ID, RAW) VALUES (1, CAST(x'636166666520E8' AS VARCHAR(20) CHARACTER SET NONE))");
  insert.Execute();
  Statement select(transaction, "SELECT RAW FROM T");
  ASSERT_TRUE(select.ExecuteAndFetchFirst());
  EXPECT_EQ(select.Current().AsString("RAW"), "caffe è");
}

// A text is fitted to the character set the catalogue gives its column: stored then, and read back as fitted.
TEST_F(DatabaseTest, EachCharacterAColumnCannotHoldBecomesAQuestionMark) {
  const std::string text = "Città €\u0081测😀";  // U+0081: the cp1252 byte 0x81, which WIN1252 leaves undefined
  struct Case {
    const char* column;
    std::string stored;
  };
  const Case cases[] = {
      {"NOME", "Città €???"},      // the database's WIN1252
      {"RAW", "Città €\u0081??"},  // no character set: the cp1252 bytes the statements send
      {"UNI", text},               // UTF8 holds every character
  };
  Transaction transaction(db_);
  int id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    // The fitted text is computed from the column's catalogue character set. Each character that
    // set cannot hold becomes one ?, so the four-byte emoji turns into a single question mark.
    const std::string fitted = TextStorableIn(ColumnCharacterSet("T", c.column, db_, &transaction), text);
    EXPECT_EQ(fitted, c.stored);
    const std::string column = c.column;
    Statement insert(transaction, "INSERT INTO T (ID, " + column + ") VALUES (:ID, :TESTO)");
    insert.Bind("ID", ++id).Bind("TESTO", fitted).Execute();
    Statement select(transaction, "SELECT " + column + " AS TESTO FROM T WHERE ID = :ID");
    select.Bind("ID", id);
    ASSERT_TRUE(select.ExecuteAndFetchFirst());
    EXPECT_EQ(select.Current().AsString("TESTO"), c.stored);
  }
  EXPECT_EQ(TextStorableIn(ColumnCharacterSet("T", "NOME", db_, &transaction), "plain ASCII"), "plain ASCII");
}

TEST_F(DatabaseTest, ValuesConvertToTheColumnTypesAndNullReadsAsEmpty) {
  Transaction transaction(db_);
  Statement insert(transaction,
                   "INSERT INTO T (ID, NOME, CODICE, QTA, PREZZO, DATA, GIORNO) "
                   "VALUES (:ID, :NOME, :CODICE, :QTA, :PREZZO, :DATA, :GIORNO)");
  // Each value is converted to its column's type. The string "7" becomes an integer, 42 becomes
  // the text "42", 12.5 becomes a NUMERIC, and "3.25" becomes a double.
  insert.Bind("ID", "7").Bind("NOME", int64_t{42}).Bind("CODICE", "AB").Bind("QTA", 12.5).Bind("PREZZO", "3.25");
  insert.Bind("DATA", DateTime::FromParts(2025, 11, 13, 10, 20, 30, 450))
      .BindDate("GIORNO", DateTime::FromParts(2025, 2, 28));
  insert.Execute();
  EXPECT_EQ(insert.RowsAffected(), 1);
  Statement nulls(transaction, "INSERT INTO T (ID) VALUES (:ID)");
  nulls.Bind("ID", 8).Execute();

  Statement select(transaction, "SELECT * FROM T ORDER BY ID");
  select.Execute();
  ASSERT_TRUE(select.Fetch());
  const Row& row = select.Current();
  EXPECT_EQ(row.AsInteger("ID"), 7);
  EXPECT_EQ(row.AsString("NOME"), "42");
  EXPECT_EQ(row.AsInteger("NOME"), 42);
  EXPECT_EQ(row.AsString("CODICE"), "AB");  // CHAR padding dropped
  // The NUMERIC(15,4) column holds 12.5000, and the text form drops the trailing zeros to give
  // 12.5.
  EXPECT_EQ(row.AsString("QTA"), "12.5");
  EXPECT_DOUBLE_EQ(row.AsDouble("QTA"), 12.5);
  EXPECT_DOUBLE_EQ(row.AsDouble("PREZZO"), 3.25);
  EXPECT_EQ(row.AsDateTime("DATA"), DateTime::FromParts(2025, 11, 13, 10, 20, 30, 450));
  EXPECT_EQ(row.AsDateTime("GIORNO"), DateTime::FromParts(2025, 2, 28));
  ASSERT_TRUE(select.Fetch());
  // On the row where only ID was set, every column reads as "" and 0 as well as NULL, and the
  // timestamp reads as a zero DateTime.
  for (const char* column : {"NOME", "CODICE", "QTA", "DATA", "NOTE"}) {
    EXPECT_TRUE(select.Current().IsNull(column)) << column;
    EXPECT_EQ(select.Current().AsString(column), "") << column;
    EXPECT_EQ(select.Current().AsInteger(column), 0) << column;
  }
  EXPECT_TRUE(select.Current().AsDateTime("DATA").IsZero());
  EXPECT_FALSE(select.Fetch());
  // An unknown column name throws DatabaseError rather than reading as empty.
  EXPECT_THROW(select.Current().AsString("MISSING"), DatabaseError);
}

TEST_F(DatabaseTest, PreparedStatementIsReusedWithNewValues) {
  Transaction transaction(db_);
  Statement insert(transaction, "INSERT INTO T (ID, NOME) VALUES (:ID, :NOME)");
  // One prepared statement runs three times with new values. The fourth run binds NULL first and
  // the ID afterwards, showing that binding order does not matter.
  for (int id = 1; id <= 3; ++id) insert.Bind("ID", id).Bind("NOME", "n" + std::to_string(id)).Execute();
  insert.BindNull("NOME").Bind("ID", 4).Execute();
  Statement select(transaction, "SELECT COUNT(NOME) AS N, COUNT(*) AS T FROM T");
  ASSERT_TRUE(select.ExecuteAndFetchFirst());
  // COUNT(NOME) skips the NULL row, so it gives 3 while COUNT(*) gives 4.
  EXPECT_EQ(select.Current().AsInteger("N"), 3);
  EXPECT_EQ(select.Current().AsInteger("T"), 4);
}

// The message of the logic_error an action throws; empty when it throws none.
template <class Action>
std::string LogicErrorOf(Action action) {
  // Only logic_error is caught, so a DatabaseError from the action still reaches the test and
  // fails it.
  try {
    action();
  } catch (const std::logic_error& fault) {
    return fault.what();
  }
  return {};
}

TEST_F(DatabaseTest, AParameterTheSqlLacksOrOneNeverBoundIsRefusedByName) {
  using testing::AllOf;
  using testing::HasSubstr;
  Transaction transaction(db_);
  Statement insert(transaction, "INSERT INTO T (ID, NOME)\n  VALUES (:ID, :NOME)");
  // The messages show the SQL with its line break and indent folded into single spaces.
  const auto sql_start = HasSubstr("INSERT INTO T (ID, NOME) VALUES (:ID, :NOME)");
  EXPECT_THAT(LogicErrorOf([&] { insert.Bind("NOMEX", "x"); }), AllOf(HasSubstr(":NOMEX"), sql_start));
  insert.Bind("ID", 1);
  // The trailing space in ":NOME " keeps the match from being satisfied by a longer name. The
  // message must both name the unbound parameter and say that it was never bound.
  EXPECT_THAT(LogicErrorOf([&] { insert.Execute(); }), AllOf(HasSubstr(":NOME "), HasSubstr("never bound"), sql_start));
  // With SqlParams::kNone the text is not scanned for names, so every Bind is refused, even for a
  // name that looks like a column.
  Statement without_names(transaction, "INSERT INTO T (ID) VALUES (2)", SqlParams::kNone);
  EXPECT_THAT(LogicErrorOf([&] { without_names.Bind("ID", 2); }), HasSubstr(":ID"));

  // NULL is a value the program says it means.
  insert.BindNull("NOME").Execute();
  Statement select(transaction, "SELECT ID, NOME FROM T");
  ASSERT_TRUE(select.ExecuteAndFetchFirst());
  EXPECT_EQ(select.Current().AsInteger("ID"), 1);
  EXPECT_TRUE(select.Current().IsNull("NOME"));
}

// A colon name becomes ? only in plain SQL text. Quoted strings, double-quoted identifiers, line
// comments and block comments are skipped, and a doubled apostrophe stays inside its string. Names
// are upper-cased, so b_2 gives B_2, and a name used twice is listed twice, one entry per marker.
TEST(NamedParams, OnlyParametersOutsideQuotesAndCommentsBecomeMarkers) {
  struct Case {
    const char* sql;
    const char* translated;
    std::vector<std::string> names;
  } cases[] = {
      {"SELECT * FROM T WHERE A=:A AND B = :b_2", "SELECT * FROM T WHERE A=? AND B = ?", {"A", "B_2"}},
      {"SELECT ':X', \":Y\" FROM T WHERE A=:A", "SELECT ':X', \":Y\" FROM T WHERE A=?", {"A"}},
      {"SELECT 'it''s :X' FROM T -- :C\nWHERE A=:A /* :D */",
       "SELECT 'it''s :X' FROM T -- :C\nWHERE A=? /* :D */",
       {"A"}},
      {"UPDATE T SET A=:V WHERE B=:V", "UPDATE T SET A=? WHERE B=?", {"V", "V"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names;
    EXPECT_EQ(TranslateNamedParams(c.sql, names), c.translated) << c.sql;
    EXPECT_EQ(names, c.names) << c.sql;
  }
}

// Three scopes give counts of 1, 1 and 2. Leaving a scope keeps its insert, Rollback undoes it,
// and disconnecting with the transaction still open keeps it as well.
TEST_F(DatabaseTest, ActiveTransactionIsCommittedOnReleaseAndUndoneOnlyByRollback) {
  {
    Transaction transaction(db_, TransactionKind::kSnapshot);
    Statement(transaction, "INSERT INTO T (ID) VALUES (1)").Execute();
  }
  EXPECT_EQ(CountRows(), 1);
  {
    Transaction transaction(db_, TransactionKind::kSnapshot);
    Statement(transaction, "INSERT INTO T (ID) VALUES (2)").Execute();
    transaction.Rollback();
  }
  EXPECT_EQ(CountRows(), 1);
  {
    Transaction transaction(db_, TransactionKind::kSnapshot);
    Statement(transaction, "INSERT INTO T (ID) VALUES (3)").Execute();
    db_.Disconnect();  // closing the connection commits too
  }
  EXPECT_EQ(CountRows(), 2);
}

// The first scope is left by the exception from the duplicate key, so even its successful first
// insert is undone and the count stays 0.
TEST_F(DatabaseTest, ScopesEndAsTheirWorkRequires) {
  // A writing scope left by a failure undoes its work; left normally, it keeps it.
  EXPECT_THROW(
      {
        WriteScope transaction(db_);
        Statement(transaction, "INSERT INTO T (ID) VALUES (1)").Execute();
        Statement(transaction, "INSERT INTO T (ID) VALUES (1)").Execute();  // duplicate key
      },
      DatabaseError);
  EXPECT_EQ(CountRows(), 0);
  {
    WriteScope transaction(db_);
    Statement(transaction, "INSERT INTO T (ID) VALUES (2)").Execute();
  }
  EXPECT_EQ(CountRows(), 1);
  // A reading scope is refused any write, and ends without keeping anything.
  {
    ReadScope transaction(db_);
    // Inside a read scope the insert throws, but the same transaction can still read afterwards.
    EXPECT_THROW(Statement(transaction, "INSERT INTO T (ID) VALUES (3)").Execute(), DatabaseError);
    Statement count(transaction, "SELECT COUNT(*) AS N FROM T");
    ASSERT_TRUE(count.ExecuteAndFetchFirst());
    EXPECT_EQ(count.Current().AsInteger("N"), 1);
  }
  EXPECT_EQ(CountRows(), 1);
}

// Two snapshot transactions on separate connections update the same row. The second one fails as
// soon as it executes instead of waiting for the first to end.
TEST_F(DatabaseTest, SnapshotNowaitFailsAtOnceOnAConcurrentUpdate) {
  Database other{test::TestConnector()};
  other.Connect(file_);
  {
    Transaction setup(db_);
    Statement(setup, "INSERT INTO T (ID, NOME) VALUES (1, 'a')").Execute();
  }
  Transaction first(db_, TransactionKind::kSnapshot);
  Statement(first, "UPDATE T SET NOME='b' WHERE ID=1").Execute();
  Transaction second(other, TransactionKind::kSnapshot);
  Statement update(second, "UPDATE T SET NOME='c' WHERE ID=1");
  EXPECT_THROW(update.Execute(), DatabaseError);
  // Both are rolled back, so the row keeps its inserted value.
  second.Rollback();
  first.Rollback();
}

TEST_F(DatabaseTest, ItemSetBuildsTheTransactionKind) {
  // {read_committed, rec_version} sees what another transaction committed after it started.
  TransactionItems read_committed;
  read_committed.set(15).set(17);
  EXPECT_EQ(read_committed, ItemsOf(TransactionKind::kReadCommitted));
  // StartTransaction takes any item set, and ItemsOf gives the set for a named kind.
  auto reader = StartTransaction(db_, read_committed);
  auto snapshot = StartTransaction(db_, ItemsOf(TransactionKind::kSnapshot));
  Statement count_committed(*reader, "SELECT COUNT(*) AS N FROM T");
  Statement count_snapshot(*snapshot, "SELECT COUNT(*) AS N FROM T");
  count_snapshot.ExecuteAndFetchFirst();
  {
    Database other{test::TestConnector()};
    other.Connect(file_);
    Transaction writer(other);
    Statement(writer, "INSERT INTO T (ID) VALUES (1)").Execute();
  }
  // Both reads run after the writer's scope has ended and committed. The read-committed
  // transaction now counts 1, while the snapshot still counts 0, as it did before the insert.
  count_committed.ExecuteAndFetchFirst();
  count_snapshot.ExecuteAndFetchFirst();
  EXPECT_EQ(count_committed.Current().AsInteger("N"), 1);
  EXPECT_EQ(count_snapshot.Current().AsInteger("N"), 0);
}

TEST_F(DatabaseTest, CatalogueAndGenerators) {
  // Names are compared with the stored upper-case form exactly, so "t" is not found. A name
  // carrying SQL text is looked up as a plain name and is simply absent.
  EXPECT_TRUE(TableExists("T", db_));
  EXPECT_FALSE(TableExists("t", db_));  // names as stored
  EXPECT_FALSE(TableExists("T' OR '1'='1", db_));
  EXPECT_TRUE(FieldExists("T", "NOME", db_));
  EXPECT_FALSE(FieldExists("T", "NOME' OR 1=1 --", db_));
  // The new value is returned: a step of 1 from 0 gives 1, a step of 10 gives 11, and a step of 0
  // reads 11 without moving it.
  EXPECT_EQ(AdvanceGenerator("GEN_T", db_, 1), 1);
  EXPECT_EQ(AdvanceGenerator("GEN_T", db_, 10), 11);
  EXPECT_EQ(AdvanceGenerator("GEN_T", db_, 0), 11);
  // The argument is not an existing generator name, so it is refused with OperationError before
  // any SQL runs.
  EXPECT_THROW(AdvanceGenerator("GEN_T,1) FROM RDB$DATABASE --", db_), OperationError);
  // The checked forms look the name up ignoring case and return the stored name in double quotes,
  // ready to put into SQL. An unknown name throws.
  EXPECT_EQ(CheckedTableName("t", db_), "\"T\"");
  EXPECT_EQ(CheckedFieldName("t", "nome", db_), "\"NOME\"");
  EXPECT_THROW(CheckedTableName("T;DROP", db_), OperationError);
  EXPECT_THROW(CheckedFieldName("T", "MANCA", db_), OperationError);
  EXPECT_EQ(CheckedGeneratorName("gen_t", db_), "\"GEN_T\"");
}

TEST_F(DatabaseTest, FailureCarriesTheClientMessage) {
  Transaction transaction(db_);
  Statement bad(transaction, "SELECT NOPE FROM T");
  try {
    bad.Execute();
    FAIL();
  } catch (const DatabaseError& error) {
    // The engine's message travels inside the exception, so it names the unknown column NOPE.
    EXPECT_NE(std::string(error.what()).find("NOPE"), std::string::npos) << error.what();
  }
  Database missing{test::TestConnector()};
  EXPECT_THROW(missing.Connect(dir_.File("missing.fdb")), DatabaseError);
}

// Before each test the pool's settings are saved and its idle attachments closed, so counts start
// at zero. TearDown disconnects db_ before restoring the settings, so its attachment goes back
// under the settings the test used.
class PoolTest : public DatabaseTest {
 protected:
  void SetUp() override {
    saved_ = test::TestPool().CurrentSettings();
    test::TestPool().CloseIdle();
    DatabaseTest::SetUp();
  }
  void TearDown() override {
    db_.Disconnect();
    test::TestPool().Configure(saved_);
    test::TestPool().CloseIdle();
  }
  // CURRENT_CONNECTION identifies the server-side attachment, so equal ids show the same
  // attachment was lent again.
  int64_t AttachmentId(Database& database) {
    Transaction transaction(database);
    Statement id(transaction, "SELECT CURRENT_CONNECTION AS ID FROM RDB$DATABASE");
    id.ExecuteAndFetchFirst();
    return id.Current().AsInteger("ID");
  }
  ConnectionPool::Settings saved_;
};

TEST_F(PoolTest, ReusesAttachmentsAcrossConnects) {
  int64_t first = AttachmentId(db_);
  db_.Disconnect();
  auto before = test::TestPool().CurrentStats();
  db_.Connect(file_);
  EXPECT_EQ(AttachmentId(db_), first);
  auto after = test::TestPool().CurrentStats();
  // A connect served from the idle list adds one to reused and nothing to attached.
  EXPECT_EQ(after.reused, before.reused + 1);
  EXPECT_EQ(after.attached, before.attached);
}

TEST_F(PoolTest, DisabledPoolAttachesEveryTime) {
  auto settings = saved_;
  settings.enabled = false;
  test::TestPool().Configure(settings);
  int64_t first = AttachmentId(db_);
  db_.Disconnect();
  db_.Connect(file_);
  // With the pool disabled, a disconnect closes the attachment, so the next connect gets a new id
  // and nothing is left idle.
  EXPECT_NE(AttachmentId(db_), first);
  EXPECT_EQ(test::TestPool().IdleCount(), 0u);
}

TEST_F(PoolTest, BrokenAttachmentIsReplaced) {
  auto settings = saved_;
  // A zero validation delay makes the pool check every idle attachment before lending it.
  settings.validate_after_idle = std::chrono::milliseconds(0);
  test::TestPool().Configure(settings);
  int64_t victim = AttachmentId(db_);
  {
    Database killer{test::TestConnector()};
    killer.Connect(file_);
    Transaction transaction(killer);
    // Deleting the attachment's row in the monitoring table ends that attachment on the server
    // while the pool still holds it.
    Statement(transaction, "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID=:ID").Bind("ID", victim).Execute();
  }
  db_.Disconnect();  // the dead attachment goes back to the pool unknowingly
  auto before = test::TestPool().CurrentStats();
  db_.Connect(file_);
  int64_t replacement = AttachmentId(db_);
  EXPECT_NE(replacement, victim);
  // The dead attachment fails the check and is discarded, and a new one is attached in its place.
  EXPECT_GE(test::TestPool().CurrentStats().discarded, before.discarded + 1);
}

TEST_F(PoolTest, IdleAttachmentsAreClosedAfterTheTimeout) {
  auto settings = saved_;
  settings.idle_timeout = std::chrono::milliseconds(100);
  test::TestPool().Configure(settings);
  db_.Disconnect();
  EXPECT_GE(test::TestPool().IdleCount(), 1u);
  // Polls up to 50 times 20 ms, about one second, for the pool to close the attachment idle past
  // the 100 ms timeout.
  for (int i = 0; i < 50 && test::TestPool().IdleCount() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(test::TestPool().IdleCount(), 0u);
}

TEST_F(PoolTest, AWriterWaitingOnARowGivesUpAfterTheLockTimeout) {
  auto settings = saved_;
  // A one-second lock timeout makes a writer that meets a locked row wait, then give up.
  settings.lock_timeout = std::chrono::seconds(1);
  test::TestPool().Configure(settings);
  {
    Transaction setup(db_);
    Statement(setup, "INSERT INTO T (ID, NOME) VALUES (1, 'a')").Execute();
  }
  Transaction holder(db_);
  Statement(holder, "UPDATE T SET NOME='b' WHERE ID=1").Execute();
  Database other{test::TestConnector()};
  other.Connect(file_);
  // Both the plain and the read-committed kinds wait on the row held by holder, and each waiter is
  // rolled back before the next one starts.
  for (TransactionKind kind : {TransactionKind::kPlain, TransactionKind::kReadCommitted}) {
    Transaction waiter(other, kind);
    try {
      Statement(waiter, "UPDATE T SET NOME='c' WHERE ID=1").Execute();
      ADD_FAILURE() << "the update did not wait";
    } catch (const DatabaseError& error) {
      // The engine reports the conflict it waited on ("deadlock", "update conflicts with concurrent update").
      EXPECT_TRUE(error.Mentions(isc_update_conflict)) << error.what();
    }
    waiter.Rollback();
  }
  holder.Rollback();
}

// A second thread cancels the work after 300 ms while an update is blocked on the row held by
// holder. The blocked statement ends with an error. From then on the work's connection cannot
// commit and a new connect is refused, until EndOnThisThread.
TEST_F(PoolTest, ACancelledWorkEndsItsOperationCommitsNothingAndItsAttachmentsAreNeverLentAgain) {
  {
    Transaction setup(db_);
    Statement(setup, "INSERT INTO T (ID, NOME) VALUES (1, 'a')").Execute();
  }
  Transaction holder(db_);
  Statement(holder, "UPDATE T SET NOME='b' WHERE ID=1").Execute();
  {
    // Two idle attachments: the work borrows one, the other stays idle.
    Database idle{test::TestConnector()}, spare{test::TestConnector()};
    idle.Connect(file_);
    spare.Connect(file_);
  }
  // The two scoped connections have returned their attachments, so two are idle before the work
  // begins.
  ASSERT_EQ(test::TestPool().IdleCount(), 2u);
  const auto before = test::TestPool().CurrentStats();

  std::shared_ptr<CancellableWork> work = CancellableWork::BeginOnThisThread();
  Database stuck{test::TestConnector()};
  // The stuck connection is opened after BeginOnThisThread, so it belongs to the work and takes
  // one of the two idle attachments.
  stuck.Connect(file_);
  std::thread canceller([work] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    work->Cancel();
  });
  Transaction waiter(stuck);
  EXPECT_THROW(Statement(waiter, "UPDATE T SET NOME='c' WHERE ID=1").Execute(), DatabaseError);
  canceller.join();
  // The idle attachment to the same database went with the cancel.
  EXPECT_EQ(test::TestPool().IdleCount(), 0u);
  waiter.Rollback();

  Transaction late_write(stuck);
  Statement(late_write, "INSERT INTO T (ID, NOME) VALUES (2, 'z')").Execute();
  // The insert itself ran, but its commit is refused because the work was cancelled.
  EXPECT_THROW(late_write.Commit(), DatabaseError);
  Database late{test::TestConnector()};
  EXPECT_THROW(late.Connect(file_), DatabaseError);
  stuck.Disconnect();
  CancellableWork::EndOnThisThread();
  holder.Rollback();

  EXPECT_EQ(test::TestPool().IdleCount(), 0u);
  // Two attachments were discarded: the one stuck held and the idle one closed with the cancel.
  EXPECT_EQ(test::TestPool().CurrentStats().discarded, before.discarded + 2);
  // CountRows runs after EndOnThisThread, so its own connect is allowed. It sees only the first
  // row, because the late insert was never committed.
  EXPECT_EQ(CountRows(), 1);
}

}  // namespace
}  // namespace varnek::db
