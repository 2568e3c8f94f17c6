/*
 * Tests document numbering. The pure helpers NextCountedNumber and ZeroPadded are checked against
 * a table of cases, and then DocumentNumbering runs on a fixture archive. In that archive, LINEE
 * rows set each line's digits, suffix, generator use and whether counting follows the latest date,
 * and DDT rows hold the documents already numbered. Each Next call opens its own snapshot
 * transaction and numbers at a fixed moment in the same year as the sample documents.
 */
#include "archive/DocumentNumbering.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "common/Exceptions.h"
#include "db/Database.h"
#include "db/Transaction.h"
#include "support/TestEnvironment.h"

namespace varnek::archive {
namespace {

TEST(DocumentNumbers, NextCountedNumber) {
  struct Case {
    const char* previous;
    int digits;
    const char* suffix;
    const char* next;
  };
  // The leading digits are taken as a number, incremented and zero-padded to the line's digits.
  // For example, "12" with 4 digits gives 13, then "0013"; "9999" gives 10000, which keeps its
  // five digits. Leading text that is not a digit yields an empty result.
  const Case cases[] = {
      {"0041/A", 4, "", "0042/A"},    // no suffix: the rest of the previous number stays
      {"0041/A", 4, "/B", "0042/B"},  // the line's suffix replaces it
      {"0041", 4, "", "0042"},
      {"9999", 4, "", "10000"},  // more digits than the line asks for
      {"000041", 6, "/X", "000042/X"},
      {"12", 4, "", "0013"},  // shorter than the digits
      {"A041", 4, "", ""},
      {"-041", 4, "", ""},  // not a number: no next number
  };
  for (const Case& c : cases)
    EXPECT_EQ(NextCountedNumber(c.previous, c.digits, c.suffix), c.next) << c.previous << " " << c.digits;
  EXPECT_EQ(ZeroPadded(42, 5), "00042");
  // ZeroPadded only pads and never cuts: a wider number keeps all of its digits.
  EXPECT_EQ(ZeroPadded(123456, 5), "123456");
}

class DocumentNumberingTest : public testing::Test {
 protected:
  // Every test gets a new archive file, so line and document rows never carry over between tests.
  void SetUp() override {
    file_ = dir_.File("archivio.fdb");
    test::CreateFixtureDatabase(test::Schema::kArchive, file_);
    archive_.Connect(file_);
  }

  void Exec(const std::string& sql, const test::SqlParameters& parameters = {}) {
    test::ExecSql(file_, sql, parameters);
  }
  void Line(const char* name, int digits, const char* suffix, int generator_on, const char* generator, int by_date) {
    Exec(
        "INSERT INTO LINEE (NOME, NCIFRENUMDOC, ESTENSIONENUMERAZIONE, ABILITANUMERATORE, NOMENUMERATORE, "
        "INCREMENTONUMDOCDATAPIUREC) VALUES (:N, :C, :E, :A, :G, :D)",
        {{"N", name},
         {"C", int64_t{digits}},
         {"E", suffix},
         {"A", int64_t{generator_on}},
         {"G", generator},
         {"D", int64_t{by_date}}});
  }
  // The number is a SqlValue, so nullptr stores a document whose number is NULL.
  void Note(int id, const char* line, const char* day, test::SqlValue number) {
    Exec("INSERT INTO DDT (ID, LINEA, DATADOCUMENTO, NDOCUMENTO) VALUES (:I, :L, CAST(:G AS DATE), :N)",
         {{"I", int64_t{id}}, {"L", line}, {"G", day}, {"N", std::move(number)}});
  }
  // A new snapshot transaction on each call sees every row written so far through ExecSql.
  std::string Next(const std::string& line) {
    db::Transaction transaction(archive_, db::TransactionKind::kSnapshot);
    return DocumentNumbering(transaction, "DDT", DateTime::FromParts(2026, 6, 15, 10)).Next(line);
  }

  test::TempDir dir_;
  std::string file_;
  db::Database archive_{test::TestConnector()};
};

TEST_F(DocumentNumberingTest, CountsWithinTheYearOrTheLatestDate) {
  Line("ANNO", 4, "", 0, "", 0);
  Line("GIORNO", 4, "/G", 0, "", 1);
  Line("NUDO", 0, "/Z", 0, "", 0);
  Note(1, "ANNO", "2025-12-31", "0099/A");  // last year: not counted
  Note(2, "ANNO", "2026-01-10", "0040/A");
  Note(3, "ANNO", "2026-02-10", "0041/A");
  // The latest document of the year has no number and is passed over, so 0041/A stays the highest.
  Note(4, "ANNO", "2026-03-10", nullptr);
  Note(5, "GIORNO", "2026-05-01", "0007/G");
  Note(6, "GIORNO", "2026-05-03", "0002/G");  // the latest date counts, whatever the year holds

  // The highest numbered document in the current year is 0041/A. With no suffix on the line, /A is
  // kept, giving 0042/A.
  EXPECT_EQ(Next("ANNO"), "0042/A");
  // Counting follows the document with the latest date, 0002/G, even though 0007/G exists.
  EXPECT_EQ(Next("GIORNO"), "0003/G");
  EXPECT_EQ(Next("NUDO"), "1/Z");    // no digits: always 1 and the suffix
  EXPECT_EQ(Next("NUOVA"), "0001");  // a line without a row: four digits, no suffix
  Line("VUOTA", 6, "/V", 0, "", 1);
  // A line with no documents starts at 1, padded to its 6 digits and followed by its suffix.
  EXPECT_EQ(Next("VUOTA"), "000001/V");
}

TEST_F(DocumentNumberingTest, GeneratorLinesTakeTheirNamedGeneratorOnly) {
  Exec("CREATE GENERATOR NUM_DDT_G");
  Exec("SET GENERATOR NUM_DDT_G TO 41");
  // The generator is named in lower case and still found, and its first draw after 41 gives 42.
  Line("GEN", 4, "/G", 1, "num_ddt_g", 0);
  Line("SPENTO", 4, "", 0, "NUM_DDT_G", 0);  // generator named but not enabled: counting
  Line("IGNOTO", 4, "", 1, "NON_ESISTE", 0);
  // A generator name that is not a plain identifier is refused in the same way as an unknown one.
  Line("INIETTA", 4, "", 1, "G);DELETE FROM DDT--", 0);
  // The third draw, 44, is padded to 12 digits; adding the 9-character suffix would pass 12
  // characters.
  Line("LUNGO", 12, "/LUNGHISS", 1, "NUM_DDT_G", 0);

  EXPECT_EQ(Next("GEN"), "0042/G");
  EXPECT_EQ(Next("GEN"), "0043/G");
  EXPECT_EQ(Next("SPENTO"), "0001");
  for (const char* line : {"IGNOTO", "INIETTA"}) EXPECT_THROW(Next(line), OperationError) << line;
  EXPECT_EQ(Next("LUNGO"), "000000000044");  // cut to 12 characters
}

TEST_F(DocumentNumberingTest, AnArchiveWithoutGeneratorColumnsCountsItsLines) {
  // Without the generator columns, lines still count from their documents; 007/V with 3 digits
  // gives 008/V.
  Exec("ALTER TABLE LINEE DROP ABILITANUMERATORE, DROP NOMENUMERATORE");
  Exec("INSERT INTO LINEE (NOME, NCIFRENUMDOC, ESTENSIONENUMERAZIONE) VALUES ('VECCHIA', 3, '/V')");
  Note(1, "VECCHIA", "2026-02-01", "007/V");
  EXPECT_EQ(Next("VECCHIA"), "008/V");
}

}  // namespace
}  // namespace varnek::archive
