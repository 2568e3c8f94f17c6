/*
 * Checks RowNote, the semicolon-separated tag text of an order row: MACC holds an assigned machine
 * code with an optional code after "+" and an alternative after "-", LAVO holds an upper-cased
 * text and VEIC a number. The tests parse notes, write them back and parse the output again, then
 * check that RowMachines::Fits accepts only its own non-zero codes, or zero when all codes are
 * zero.
 */
#include "production/chains/RowNote.h"

#include <gtest/gtest.h>

#include <string>

namespace varnek::production {
namespace {

TEST(RowNote, ReadsTheTagsOfARowNote) {
  struct Case {
    std::string text;
    RowNote expected;
  };
  // Pieces are split at semicolons and values are trimmed; any machine code that is missing reads
  // as 0.
  const Case cases[] = {
      {"MACC:12+14-20;LAVO: F01 ;VEIC: 7", {{12, 14, 20}, "F01", 7}},
      {"", {{0, 0, 0}, "", 0}},
      {"MACC:12", {{12, 0, 0}, "", 0}},
      {"MACC:12-20", {{12, 0, 20}, "", 0}},
      {"MACC:+14", {{0, 14, 0}, "", 0}},
      {"macc:5;lavo:f02;veic:3", {{5, 0, 0}, "F02", 3}},  // tags in any case; values are read upper-cased
      {"VEIC:x;LAVO:;MACC:abc", {{0, 0, 0}, "", 0}},      // what is not a number reads as 0
      {"VEIC:1;VEIC:2", {{0, 0, 0}, "", 2}},              // a later tag replaces an earlier one
      {"note libere;MACC:9;altro testo", {{9, 0, 0}, "", 0}},
      {" MACC:9", {{0, 0, 0}, "", 0}},             // a piece must start with its tag
      {"MACC:12+14-20-30", {{12, 14, 0}, "", 0}},  // everything after the first "-" is the alternative
      {"LAVO:TAGLIO LASER", {{0, 0, 0}, "TAGLIO LASER", 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RowNote::Parse(c.text), c.expected);
  }
}

TEST(RowNote, WritesAllThreeTagsAndReadsBackWhatItWrote) {
  RowNote note = RowNote::Parse("MACC:12+14-20;LAVO: F01 ;VEIC: 7");
  note.machines.assigned = 15;
  EXPECT_EQ(note.ToText(), "MACC:15+14-20;LAVO:F01;VEIC:7");
  // Output always holds all three tags in the order MACC, LAVO, VEIC, drops a "+" or "-" part that
  // is zero, and writes values trimmed.
  EXPECT_EQ(RowNote().ToText(), "MACC:0;LAVO:;VEIC:0");

  // Each note written must parse back equal to itself, including a quote inside the LAVO text.
  const RowNote notes[] = {
      {{12, 0, 0}, "F01", 7}, {{12, 14, 0}, "F01", 7}, {{12, 0, 20}, "", 0}, {{0, 0, 0}, "A'B", 123}};
  for (const RowNote& written : notes) {
    SCOPED_TRACE(written.ToText());
    EXPECT_EQ(RowNote::Parse(written.ToText()), written);
  }
}

TEST(RowNote, MachinesFitTheirOwnCodesAndZeroFitsOnlyARowWithoutMachines) {
  const RowMachines two{12, 14, 0};
  EXPECT_TRUE(two.Fits(12));
  EXPECT_TRUE(two.Fits(14));
  EXPECT_FALSE(two.Fits(20));
  EXPECT_FALSE(two.Fits(0));
  const RowMachines alternative{0, 0, 20};
  EXPECT_TRUE(alternative.Fits(20));
  EXPECT_FALSE(alternative.Fits(0));
  EXPECT_TRUE(RowMachines().Fits(0));
  EXPECT_FALSE(RowMachines().Fits(12));
}

}  // namespace
}  // namespace varnek::production
