// Kinds, series codes and combined discounts of documents.
#include "documents/DocumentKind.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "documents/DocumentArchive.h"

namespace varnek::documents {
namespace {

// Kind texts match only their exact upper-case spelling, so lower case, a trailing space, a prefix
// or a longer text all give kNone. For the party only "F" means supplier; every other text checked
// here, including the empty one, falls back to customer.
TEST(DocumentKindTest, KindAndPartyTextsCompareExactly) {
  EXPECT_EQ(KindFromText("FT"), DocumentKind::kInvoice);
  EXPECT_EQ(KindFromText("DDT"), DocumentKind::kDeliveryNote);
  EXPECT_EQ(KindFromText("ORDC"), DocumentKind::kCustomerOrder);
  EXPECT_EQ(KindFromText("ORDF"), DocumentKind::kSupplierOrder);
  for (const char* text : {"", "ddt", "DDT ", "ORD", "FTX"}) EXPECT_EQ(KindFromText(text), DocumentKind::kNone) << text;
  EXPECT_EQ(PartyFromText("F"), Party::kSupplier);
  for (const char* text : {"", "C", "f", "FF"}) EXPECT_EQ(PartyFromText(text), Party::kCustomer) << text;
}

// The id comes from the last five characters, which must all be digits, and the line is whatever
// comes before them. So "D1200100" splits into "D12" and 100, and "00001" into an empty line and
// 1. "OC99" is too short, and "OC0007X" ends in a non-digit.
TEST(DocumentKindTest, SeriesCodeIsTheLineFollowedByAFiveDigitId) {
  struct Case {
    const char* code;
    std::optional<std::string> line;  // nothing: not readable
    int64_t id;
  };
  const Case cases[] = {
      {"DDC00042", "DDC", 42},       {"OC00007", "OC", 7},      {"00001", "", 1},      {"D1200100", "D12", 100},
      {"DDCABCDE", std::nullopt, 0}, {"OC99", std::nullopt, 0}, {"", std::nullopt, 0}, {"OC0007X", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const std::optional<SeriesCode> parsed = ParseSeriesCode(c.code);
    ASSERT_EQ(parsed.has_value(), c.line.has_value());
    if (!parsed) continue;
    EXPECT_EQ(parsed->line, *c.line);
    EXPECT_EQ(parsed->id, c.id);
  }
}

// Each discount applies to what the earlier ones left, and the result is rounded to two decimals.
// For example, 12.5 then 12.5 leaves 0.875 × 0.875 = 0.765625 of the price, so the discount is
// 23.4375, which rounds to 23.44. Both 0.125 and -0.125 round away from zero, to 0.13 and -0.13.
TEST(DocumentKindTest, DiscountsCombineOnWhatTheEarlierOnesLeft) {
  struct Case {
    double first, second, third, combined;
  };
  const Case cases[] = {
      {10, 5, 0, 14.5}, {50, 50, 50, 87.5},     {0, 0, 0, 0},        {20, 0, 10, 28},
      {0, 10, 0, 10},   {12.5, 12.5, 0, 23.44}, {0.125, 0, 0, 0.13}, {-0.125, 0, 0, -0.13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " " << c.second << " " << c.third);
    EXPECT_DOUBLE_EQ(CombinedDiscount(c.first, c.second, c.third), c.combined);
  }
}

}  // namespace
}  // namespace varnek::documents
