// GS1 counting codes: composing, recognising and taking apart.
#include "warehouse/Gs1ElementString.h"

#include <gtest/gtest.h>

#include <string>

namespace varnek::warehouse {
namespace {

// The 14-digit GTIN used in every test code.
const std::string kEan = "08001234567890";
// A one-character string holding the group separator, ready for concatenation.
const std::string kGs = std::string(1, kGroupSeparator);

// "01" + EAN + "17" + the date digits + the rest.
std::string Code(const std::string& date_digits, const std::string& rest) {
  return "01" + kEan + "17" + date_digits + rest;
}

// One parse expectation. The reading fields are checked unless the outcome is kDateNotNumeric.
struct ParseCase {
  const char* name;
  std::string text;
  Gs1ParseOutcome outcome;
  CalendarDate expiry;
  int count;
  std::string lot;
};

// The six date digits are tried day-first, then year-first. "261231" gives 26/12/2031. "351231"
// has no day 35, so it is read as 2035-12-31. "999999" fits neither. Year 99 means 2999.
// Not-parsed codes still report the expiry and lot that were read.
TEST(Gs1ElementStringTest, ParsesCountAndLotInEveryLayout) {
  const ParseCase cases[] = {
      {"separated lot", Code("311226", "3012" + kGs + "10L1"), Gs1ParseOutcome::kParsed, {2026, 12, 31}, 12, "L1"},
      {"internal lot", Code("311226", "3012" + kGs + "9910L1"), Gs1ParseOutcome::kParsed, {2026, 12, 31}, 12, "L1"},
      {"no separator", Code("311226", "301210L1"), Gs1ParseOutcome::kParsed, {2026, 12, 31}, 12, "L1"},
      {"count 10 without separator", Code("311226", "301010L1"), Gs1ParseOutcome::kParsed, {2026, 12, 31}, 10, "L1"},
      {"latest 10 with only digits before it",
       Code("311226", "3012100A10B"),
       Gs1ParseOutcome::kParsed,
       {2026, 12, 31},
       12,
       "0A10B"},
      {"empty separated lot", Code("311226", "305" + kGs + "10"), Gs1ParseOutcome::kParsed, {2026, 12, 31}, 5, ""},
      {"day first", Code("261231", "301210X"), Gs1ParseOutcome::kParsed, {2031, 12, 26}, 12, "X"},
      {"year first when no day-first date",
       Code("351231", "301210X"),
       Gs1ParseOutcome::kParsed,
       {2035, 12, 31},
       12,
       "X"},
      {"99 is 2999", Code("010199", "301210X"), Gs1ParseOutcome::kParsed, {2999, 1, 1}, 12, "X"},
      {"leap day", Code("290224", "301210X"), Gs1ParseOutcome::kParsed, {2024, 2, 29}, 12, "X"},
      {"lot without count", Code("311226", "10L1"), Gs1ParseOutcome::kNotParsed, {2026, 12, 31}, 0, "L1"},
      {"separated lot without count",
       Code("311226", kGs + "10L1"),
       Gs1ParseOutcome::kNotParsed,
       {2026, 12, 31},
       0,
       "L1"},
      {"count without lot", Code("311226", "3012"), Gs1ParseOutcome::kNotParsed, {2026, 12, 31}, 0, ""},
      {"lot of one character only at the end",
       Code("311226", "301210"),
       Gs1ParseOutcome::kNotParsed,
       {2026, 12, 31},
       0,
       ""},
      {"count not a number",
       Code("311226", "30AB" + kGs + "10L1"),
       Gs1ParseOutcome::kNotParsed,
       {2026, 12, 31},
       0,
       "L1"},
      {"count beyond 32 bits",
       Code("311226", "3099999999999" + kGs + "10L1"),
       Gs1ParseOutcome::kNotParsed,
       {2026, 12, 31},
       0,
       "L1"},
      {"other AI after the date", Code("311226", "21S1"), Gs1ParseOutcome::kNotParsed, {2026, 12, 31}, 0, ""},
      {"no date in either order", Code("999999", "301210X"), Gs1ParseOutcome::kNotParsed, {}, 0, ""},
      {"no 17", "01" + kEan + "15311226301210X", Gs1ParseOutcome::kNotParsed, {}, 0, ""},
      {"no 01", "02" + kEan + "17311226301210X", Gs1ParseOutcome::kNotParsed, {}, 0, ""},
      {"empty", "", Gs1ParseOutcome::kNotParsed, {}, 0, ""},
      {"date digits missing", "01" + kEan + "173112", Gs1ParseOutcome::kDateNotNumeric, {}, 0, ""},
      {"letters in the date", Code("31AB26", "301210X"), Gs1ParseOutcome::kDateNotNumeric, {}, 0, ""},
  };
  for (const ParseCase& c : cases) {
    const Gs1ParseResult result = ParseGs1(c.text);
    EXPECT_EQ(result.outcome, c.outcome) << c.name;
    // For a non-numeric date only the outcome is compared.
    if (c.outcome == Gs1ParseOutcome::kDateNotNumeric) continue;
    EXPECT_EQ(result.reading.expiry, c.expiry) << c.name;
    EXPECT_EQ(result.reading.count, c.count) << c.name;
    EXPECT_EQ(result.reading.lot, c.lot) << c.name;
    // The GTIN is compared only for codes that actually start with "01" and the EAN.
    if (c.text.starts_with("01" + kEan)) {
      EXPECT_EQ(result.reading.gtin, kEan) << c.name;
    }
  }
  // unreadable_number keeps the non-digit part "AB". It stays empty when the date digits are
  // merely too few.
  EXPECT_EQ(ParseGs1(Code("31AB26", "301210X")).unreadable_number, "AB");
  EXPECT_EQ(ParseGs1("01" + kEan + "173112").unreadable_number, "");
}

// The date characters are not validated ("ABCDEF" still counts as the layout). After them must
// come "30" or "10", optionally after a separator and "99". GtinOf takes what follows "01": "0112"
// gives "12" and "0" gives "".
TEST(Gs1ElementStringTest, RecognisesTheLayoutWithoutConverting) {
  EXPECT_TRUE(HasGs1Layout(Code("311226", "3012")));
  EXPECT_TRUE(HasGs1Layout(Code("311226", "10L1")));
  EXPECT_TRUE(HasGs1Layout(Code("ABCDEF", kGs + "10L1")));
  EXPECT_TRUE(HasGs1Layout(Code("311226", kGs + "9910L1")));
  EXPECT_FALSE(HasGs1Layout(Code("311226", kGs + "21L1")));
  EXPECT_FALSE(HasGs1Layout(Code("311226", "")));
  EXPECT_FALSE(HasGs1Layout("01" + kEan));
  EXPECT_FALSE(HasGs1Layout("ZQ123"));
  EXPECT_EQ(GtinOf(Code("311226", "3012")), kEan);
  EXPECT_EQ(GtinOf("0112"), "12");
  EXPECT_EQ(GtinOf("0"), "");
}

// The date is composed as DDMMYY, so 9 Sep 2999 becomes "090999". The count is written unpadded:
// 12 gives "3012" and 5 gives "305". The lot follows "10" with no separator, and parsing the
// result returns the same values.
TEST(Gs1ElementStringTest, ComposesDayFirstWithoutSeparatorAndReadsItBack) {
  const std::string code = ComposeGs1(kEan, 12, "000000", {2999, 9, 9});
  EXPECT_EQ(code, "01" + kEan +
                      "17090999"
                      "3012"
                      "10000000");
  const Gs1ParseResult back = ParseGs1(code);
  ASSERT_EQ(back.outcome, Gs1ParseOutcome::kParsed);
  EXPECT_EQ(back.reading.expiry, (CalendarDate{2999, 9, 9}));
  EXPECT_EQ(back.reading.count, 12);
  EXPECT_EQ(back.reading.lot, "000000");
  EXPECT_EQ(ComposeGs1(kEan, 5, "L1", {2026, 1, 2}), "01" + kEan +
                                                         "17020126"
                                                         "305"
                                                         "10L1");
}

}  // namespace
}  // namespace varnek::warehouse
