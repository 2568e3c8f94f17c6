/*
 * Tests the record layer: cutting texts to a width in characters, mapping enumerators to and from
 * stored texts or codes, binding and reading a record through its Columns visitor, building write
 * statements from a column list, and giving new records keys through GeneratedKeyTable. The pure
 * tests need no database. The column tests share RecordColumnsTest, which creates a fresh database
 * file holding one SAMPLE table and the SAMPLE_ID generator for each test, connects to it, and
 * runs each test in a snapshot transaction. Sample is the record every database test writes and
 * reads, and kFull fills all of its columns.
 */
#include "db/Record.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/Exceptions.h"
#include "db/GeneratedKeyTable.h"
#include "db/SqlScript.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "support/TestEnvironment.h"

namespace varnek::db {
namespace {

// Widths count characters, not bytes: "caffè latte" at width 5 keeps c, a, f, f, è, six bytes. A
// byte that starts no valid UTF-8 sequence, and an unfinished sequence, each count as one
// character.
TEST(RecordTest, TextsAreCutToCharactersNotBytes) {
  struct Case {
    std::string_view text;
    size_t width;
    std::string_view expected;
  };
  const Case cases[] = {
      {"abcdef", 4, "abcd"},
      {"abcd", 4, "abcd"},
      {"ab", 4, "ab"},
      {"abc", 0, ""},
      {"caffè latte", 5, "caffè"},  // è is two bytes, one character
      {"àèìòù", 3, "àèì"},
      {"\xF0\x9F\x98\x80xyz", 2, "\xF0\x9F\x98\x80x"},  // a four-byte character
      {"a\xE8zz", 3, "a\xE8z"},                         // a lone cp1252 byte counts as one character
      {"ab\xC3", 3, "ab\xC3"},                          // a truncated sequence too
  };
  for (const Case& c : cases) EXPECT_EQ(CutText(c.text, c.width), c.expected) << c.text << " / " << c.width;

  // TextField cuts on assignment as well as on construction, so no path stores more than 5
  // characters.
  TextField<5> field;
  field = "caffè latte";
  EXPECT_EQ(field, "caffè");
  TextField<5> copy(std::string(10, 'x'));
  EXPECT_EQ(copy.Str(), "xxxxx");
}

// FromStored scans from the last entry, so the repeated "X" maps to e_c; a value not found, such
// as "x" (the match is case-sensitive) or 31, maps to the first enumerator. The same lookup serves
// text and integer tables, and ToStored takes the entry at the enumerator's position.
TEST(RecordTest, StoredValuesAreSearchedFromTheLastAndUnknownReadsAsTheFirst) {
  enum class E { e_a, e_b, e_c };
  constexpr std::array<std::string_view, 3> stored = {"", "X", "X"};  // a repeated text takes the last value
  EXPECT_EQ(FromStored<E>(stored, std::string_view("X")), E::e_c);
  EXPECT_EQ(FromStored<E>(stored, std::string_view("")), E::e_a);
  EXPECT_EQ(FromStored<E>(stored, std::string_view("x")), E::e_a);
  constexpr std::array<int, 3> codes = {10, 20, 30};
  EXPECT_EQ(FromStored<E>(codes, 30), E::e_c);
  EXPECT_EQ(FromStored<E>(codes, 31), E::e_a);
  EXPECT_EQ(ToStored(codes, E::e_b), 20);
}

// A record with one column of each kind.
struct Sample {
  int32_t id = 0;
  TextField<5> code;
  std::string note;
  int count = 0;
  int64_t total = 0;
  double price = 0;
  DateTime moment;
  DateTime day;

  // Calls the visitor once per column in the order the table's statements use. kKeyColumn marks ID
  // as the key, which is bound even when 0; kDateColumn marks GIORNO, whose time of day is
  // dropped.
  template <class V>
  void Columns(V& v) {
    v("ID", id, kKeyColumn);
    v("CODICE", code);
    v("NOTE", note);
    v("QTA", count);
    v("TOTALE", total);
    v("PREZZO", price);
    v("DATAORA", moment);
    v("GIORNO", day, kDateColumn);
  }
  bool operator==(const Sample&) const = default;
};

// Lets gtest print a Sample when a comparison fails.
void PrintTo(const Sample& s, std::ostream* out) {
  *out << fmt::format("{{{} {} {} {} {} {} {} {}}}", s.id, s.code, s.note, s.count, s.total, s.price,
                      FormatIsoDateTime(s.moment), FormatIsoDateTime(s.day));
}

// The code is built from eight characters and holds "abcde". The count is negative, the total 2^40
// does not fit in 32 bits, and the day carries 15:30, which writing drops.
const Sample kFull{7,
                   TextField<5>("abcdefgh"),
                   "nota",
                   -1,
                   int64_t{1} << 40,
                   2.5,
                   DateTime::FromParts(2025, 3, 4, 5, 6, 7, 890),
                   DateTime::FromParts(2025, 3, 4, 15, 30)};

// Members are built in declaration order: file_ is computed from dir_, and db_ must exist before
// SetUp connects it to file_.
class RecordColumnsTest : public testing::Test {
 protected:
  // The database is created first and connected second; Connect needs the file to exist.
  void SetUp() override {
    // GIORNO is a timestamp so that a time of day bound with the day would show.
    CreateDatabaseFromScripts(test::TestConnector(), file_, {R"(
      CREATE TABLE SAMPLE (
        ID INTEGER NOT NULL PRIMARY KEY,
        CODICE VARCHAR(20),
        NOTE VARCHAR(200),
        QTA INTEGER,
        TOTALE BIGINT,
        PREZZO DOUBLE PRECISION,
        DATAORA TIMESTAMP,
        GIORNO TIMESTAMP
      );
      CREATE GENERATOR SAMPLE_ID;
    )"});
    db_.Connect(file_);
  }

  test::TempDir dir_;
  std::string file_ = dir_.File("t.fdb");
  Database db_{test::TestConnector()};
};

// Two rows are written with different keys, 0 and 7, so both fit in one transaction through the
// same insert statement.
TEST_F(RecordColumnsTest, WritesTheKeyAlwaysAndEveryOtherEmptyOrZeroAsNull) {
  struct Case {
    const char* what;
    Sample written;
    Sample read_back;
    std::vector<std::string_view> null_columns;
  };
  // The read-back of kFull: its day keeps only the date, and its code already holds just five
  // characters.
  Sample day_only = kFull;
  day_only.day = DateTime::FromParts(2025, 3, 4);
  const Case cases[] = {
      {"nothing set: the key 0 alone",
       Sample{},
       Sample{},
       {"CODICE", "NOTE", "QTA", "TOTALE", "PREZZO", "DATAORA", "GIORNO"}},
      {"everything set: a negative number is a value, the day loses its time", kFull, day_only, {}},
  };
  Transaction transaction(db_, TransactionKind::kSnapshot);
  Statement insert(transaction,
                   "INSERT INTO SAMPLE (ID, CODICE, NOTE, QTA, TOTALE, PREZZO, DATAORA, GIORNO)\n"
                   "VALUES (:ID, :CODICE, :NOTE, :QTA, :TOTALE, :PREZZO, :DATAORA, :GIORNO)");
  Statement select(transaction, "SELECT * FROM SAMPLE WHERE ID=:ID");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sample written = c.written;
    BindColumns(insert, written);
    insert.Execute();

    // The row is found by the id it was written with, which writing leaves unchanged.
    select.Bind("ID", c.written.id);
    ASSERT_TRUE(select.ExecuteAndFetchFirst());
    const Row& row = select.Current();
    // Every column of SELECT * is checked: exactly the listed ones are NULL, and ID never is, even
    // when it is 0.
    for (size_t i = 0; i < row.ColumnCount(); ++i) {
      const bool expected_null =
          std::find(c.null_columns.begin(), c.null_columns.end(), row.ColumnName(i)) != c.null_columns.end();
      EXPECT_EQ(row.Value(i).kind == FieldValue::Kind::kNull, expected_null) << row.ColumnName(i);
    }
    // In the first case every column but ID is NULL, so reading must turn each of kFull's values
    // back into its empty or zero value to equal Sample{}.
    Sample read = kFull;  // nothing of an earlier record survives a NULL
    ReadColumns(row, read);
    EXPECT_EQ(read, c.read_back);
  }
}

// CODICE is stored whole in a VARCHAR(20) and cut to 5 characters only when read. QTA holds 4 in
// the table, but it is not selected, so it reads as 0 like every other missing column.
TEST_F(RecordColumnsTest, ReadingCutsTextsToTheirWidthAndReadsMissingColumnsAsEmpty) {
  Transaction transaction(db_, TransactionKind::kSnapshot);
  Statement insert(transaction, "INSERT INTO SAMPLE (ID, CODICE, QTA) VALUES (3, :CODICE, 4)");
  insert.Bind("CODICE", "caffè latte").Execute();
  Statement select(transaction, "SELECT ID, CODICE FROM SAMPLE");
  ASSERT_TRUE(select.ExecuteAndFetchFirst());
  Sample read = kFull;
  ReadColumns(select.Current(), read);
  Sample expected;
  expected.id = 3;
  expected.code = "caffè";
  EXPECT_EQ(read, expected);
}

// The names come from Columns in call order; only the opening of the UPDATE OR INSERT text is
// compared.
TEST(RecordTest, WriteStatementsAreMadeFromTheColumnList) {
  const std::vector<std::string> columns = ColumnNamesOf<Sample>();
  EXPECT_EQ(InsertSql("SAMPLE", columns),
            "INSERT INTO SAMPLE(ID, CODICE, NOTE, QTA, TOTALE, PREZZO, DATAORA, GIORNO) VALUES(:ID, :CODICE, :NOTE, "
            ":QTA, :TOTALE, :PREZZO, :DATAORA, :GIORNO)");
  EXPECT_EQ(UpdateOrInsertSql("SAMPLE", columns).substr(0, 35), "UPDATE OR INSERT INTO SAMPLE(ID, CO");
}

// A record whose id is 0 takes the generator's next value and keeps it in its id; a record with a
// non-zero id is written by that key.
TEST_F(RecordColumnsTest, ANewRecordTakesTheGeneratorsKeyAndOneWithAKeyIsWrittenByIt) {
  Transaction transaction(db_, TransactionKind::kSnapshot);
  GeneratedKeyTable<Sample> table(transaction, "SAMPLE", "SAMPLE_ID");
  Statement rows(transaction, "SELECT ID || ':' || COALESCE(NOTE, '') FROM SAMPLE ORDER BY ID");
  // Re-runs the same statement on each call, so it always shows the current rows.
  const auto read_rows = [&] {
    std::vector<std::string> texts;
    for (rows.Execute(); rows.Fetch();) texts.push_back(Row::ToString(rows.Current().Value(size_t{0})));
    return texts;
  };

  Sample first;
  first.note = "primo";
  table.Save(first);
  EXPECT_EQ(first.id, 1);
  first.note = "corretto";
  // id is 1 now, so this save replaces row 1 rather than adding a row.
  table.Save(first);  // written by its key
  Sample second;
  second.note = "secondo";
  table.Insert(second);
  EXPECT_EQ(second.id, 2);
  EXPECT_EQ(read_rows(), (std::vector<std::string>{"1:corretto", "2:secondo"}));

  // A row of another program with the next key: the new record fails and keeps no key of its own.
  Statement(transaction, "INSERT INTO SAMPLE (ID, NOTE) VALUES (3, 'altrui')").Execute();
  Sample third;
  third.note = "terzo";
  // The generator moves to 3 but the key is taken; the save fails and third.id stays 0, so the
  // retry below takes 4.
  EXPECT_THROW(table.Save(third), DatabaseError);
  EXPECT_EQ(third.id, 0);
  table.Save(third);
  EXPECT_EQ(third.id, 4);
  EXPECT_EQ(read_rows(), (std::vector<std::string>{"1:corretto", "2:secondo", "3:altrui", "4:terzo"}));
}

}  // namespace
}  // namespace varnek::db
