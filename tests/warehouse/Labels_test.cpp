// Label texts: template filling, the label formats of dates and prices, article models and description pieces,
// goods-in numbers and parcel codes.
#include <gtest/gtest.h>

#include "warehouse/ArticleLabel.h"
#include "warehouse/GoodsIn.h"
#include "warehouse/OrderLabels.h"
#include "warehouse/ZplLabel.h"

namespace varnek::warehouse {
namespace {

// Each case runs FillZplTemplate on one template and compares the whole output, so any extra or
// missing character fails it. SCOPED_TRACE prints the case name with every failure.
TEST(ZplTemplateTest, FillsEveryPlaceholderOnceAndKeepsValuesFromChangingTheLabel) {
  struct Case {
    const char* name;
    std::string template_text;
    std::vector<LabelVariable> variables;
    std::string expected;
  };
  // The cases show these rules. Every occurrence is replaced. CR, LF and CRLF each become one
  // space. Substitution is a single pass, so a value that looks like a placeholder stays literal.
  // An empty value removes its placeholder, while unknown placeholders stay. Matching is
  // case-sensitive. Outside a ^FH field, ^ and ~ become spaces and _ stays. Inside a ^FH field, ^,
  // ~ and the indicator itself become hex escapes: _ is the default indicator, or the character
  // written after ^FH (here a backslash). A ^FS ends the ^FH field, so a later ^FD is plain again.
  const Case cases[] = {
      {"every occurrence", "^FD<SERDOC>^FS^FD<SERDOC>^FS", {{"<SERDOC>", "DC00001"}}, "^FDDC00001^FS^FDDC00001^FS"},
      {"line ends become spaces", "^FD<X>^FS", {{"<X>", "A\r\nB\rC\nD"}}, "^FDA B C D^FS"},
      {"a value is not searched again", "^FD<A>^FS^FD<B>^FS", {{"<A>", "<B>"}, {"<B>", "b"}}, "^FD<B>^FS^FDb^FS"},
      {"unset and unknown placeholders", "<NDOC>|<OTHER>", {{"<NDOC>", ""}}, "|<OTHER>"},
      {"placeholders are case-sensitive", "<serdoc>", {{"<SERDOC>", "x"}}, "<serdoc>"},
      {"command characters outside a hex field", "^FD<X>^FS", {{"<X>", "a^XZ~JA_b"}}, "^FDa XZ JA_b^FS"},
      {"hex escapes in a ^FH field", "^FH^FD<X>^FS", {{"<X>", "a^XZ~JA_b"}}, "^FH^FDa_5EXZ_7EJA_5Fb^FS"},
      {"the field's own indicator", "^FO1,1^fh\\^FD<X>^FS", {{"<X>", "\\^"}}, "^FO1,1^fh\\^FD\\5C\\5E^FS"},
      {"^FH of an earlier field does not count", "^FH^FDa^FS^FD<X>^FS", {{"<X>", "^"}}, "^FH^FDa^FS^FD ^FS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FillZplTemplate(c.template_text, c.variables), c.expected);
  }
}

// TemplateText turns a template file's bytes into UTF-8 by its leading mark. A UTF-8 mark is
// dropped and the rest is kept as it is. UTF-16 little- and big-endian marks choose the byte order
// of the two-byte units. Without a mark, each byte is read as Windows-1252.
TEST(ZplTemplateTest, TemplateFilesAreReadByTheirByteOrderMark) {
  EXPECT_EQ(TemplateText("\xEF\xBB\xBF"
                         "caf\xC3\xA9"),
            "caf\xC3\xA9");
  // The explicit length of 6 is needed because the UTF-16 bytes contain NULs, which would end a
  // plain C string early.
  EXPECT_EQ(TemplateText(std::string("\xFF\xFE"
                                     "c\0\xE9\0",
                                     6)),
            "c\xC3\xA9");
  EXPECT_EQ(TemplateText(std::string("\xFE\xFF\0c\0\xE9", 6)), "c\xC3\xA9");
  // Each of the two high bytes turns into a multi-byte UTF-8 sequence, so the result is longer
  // than the input.
  EXPECT_EQ(TemplateText("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");  // Windows-1252 without a mark
}

// LabelDate writes day/month/year with two-digit day and month and drops the time. A default
// DateTime gives empty text.
TEST(LabelTextTest, DatesAndPricesAreWrittenTheSameOnEveryServer) {
  EXPECT_EQ(LabelDate(DateTime::FromParts(2024, 3, 5, 17, 30)), "05/03/2024");
  EXPECT_EQ(LabelDate(DateTime{}), "");
  // LabelPrice groups thousands with dots and writes two decimals after a comma, rounding at the
  // cent: 0.005 gives 0,01 and 999.999 carries up to 1.000,00. Any price that rounds to zero cents
  // (0, 0.004) gives empty text. A negative price keeps its sign.
  const std::pair<double, const char*> prices[] = {
      {10, "10,00"}, {1000, "1.000,00"}, {1234567.891, "1.234.567,89"}, {0.005, "0,01"},
      {0, ""},       {0.004, ""},        {-1500.5, "-1.500,50"},        {999.999, "1.000,00"},
  };
  for (const auto& [price, text] : prices) EXPECT_EQ(LabelPrice(price), text) << price;
  // The pairs agree with adding 15% and rounding to the nearest half: 9.99 × 1.15 = 11.4885 gives
  // 11.5, 1.31 × 1.15 = 1.5065 gives 1.5, and 1 × 1.15 = 1.15 gives 1. The comparison is exact, so
  // the result must land exactly on these doubles.
  const std::pair<double, double> markups[] = {{10, 11.5}, {9.99, 11.5}, {1000, 1150}, {1, 1}, {1.31, 1.5}, {0, 0}};
  for (const auto& [price, marked_up] : markups) EXPECT_EQ(PriceWithMarkup(price), marked_up) << price;
}

// ChooseArticleLabelModel picks a template from the model number and the code's length. Models 0,
// 1 and 3 use a "13" template up to 13 characters and a "20" template from 14. Model 2 uses one
// template for both lengths. Numbers outside 0–4 give no model. The two flags tell whether the
// document fields and the master-file fields are filled.
TEST(ArticleLabelTest, TheModelFollowsTheNumberAndTheCodeLength) {
  struct Case {
    int model;
    std::string code;
    const char* template_name;  // null: refused
    bool document, master_file;
  };
  // 13 and 14 characters sit on either side of the length boundary.
  const std::string short_code(13, 'A'), long_code(14, 'A');
  const Case cases[] = {
      {0, short_code, "StEticArt13.txt", false, true},
      {0, long_code, "StEticArt20.txt", false, true},
      {0, "\xC3\xA8" + std::string(12, 'A'), "StEticArt13.txt", false, true},  // characters, not bytes
      {1, short_code, "StEtic2DArt13.txt", true, false},
      {1, long_code, "StEtic2DArt20.txt", true, false},
      {2, short_code, "StEtic3DArt.txt", true, false},
      {2, long_code, "StEtic3DArt.txt", true, false},
      {3, short_code, "StEticArtSmall13.txt", false, true},
      {3, long_code, "StEticArtSmall20.txt", false, true},
      {4, long_code, "StEticArtCustom1.txt", true, true},
      {5, short_code, nullptr, false, false},
      {-1, short_code, nullptr, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.model) + " " + c.code);
    const auto model = ChooseArticleLabelModel(c.model, c.code);
    // ASSERT stops the case before model is dereferenced when no model was returned.
    ASSERT_EQ(model.has_value(), c.template_name != nullptr);
    if (!model) continue;
    EXPECT_STREQ(model->template_name, c.template_name);
    EXPECT_EQ(model->ShowsDocument(), c.document);
    EXPECT_EQ(model->ShowsMasterFile(), c.master_file);
  }
}

// SetDescriptions cuts the first description after 25 characters into 1a and 1b. It also wraps it
// by words into two lines of at most 20. It copies the second description and splits it the same
// way into 2a and 2b; 2b is empty when the text fits. Example: "VITE TESTA ESAGONALE" is exactly
// 20 characters, so "ZINCATA M8" moves to the second wrap line.
TEST(ArticleLabelTest, DescriptionsAreCutAndWrappedByCharacters) {
  ArticleLabel label;
  label.SetDescriptions("VITE TESTA ESAGONALE ZINCATA M8", "RONDELLA");
  EXPECT_EQ(label.description1a, "VITE TESTA ESAGONALE ZINC");
  EXPECT_EQ(label.description1b, "ATA M8");
  EXPECT_EQ(label.description_wrap1, "VITE TESTA ESAGONALE");
  EXPECT_EQ(label.description_wrap2, "ZINCATA M8");
  EXPECT_EQ(label.description2, "RONDELLA");
  EXPECT_EQ(label.description2a, "RONDELLA");
  EXPECT_EQ(label.description2b, "");

  // The single 44-character word is hard-cut into two 20-character lines, and its last four
  // characters appear in neither wrap line.
  label.SetDescriptions("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGH", "");  // one word of 44
  EXPECT_EQ(label.description_wrap1, "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(label.description_wrap2, "UVWXYZ0123456789ABCD");

  // The cut position counts characters, so cutting at 2 keeps both two-byte characters whole.
  EXPECT_EQ(SplitAtCharacter("\xC3\xA8\xC3\xA9x", 2),
            std::make_pair(std::string("\xC3\xA8\xC3\xA9"), std::string("x")));
  // WrapWords on its own keeps an over-long word whole on its own line and collapses the double
  // space. So the 20-character hard cut above does not come from WrapWords itself.
  EXPECT_EQ(WrapWords("UNA PAROLALUNGHISSIMAOLTREVENTI E  ALTRO", 20),
            (std::vector<std::string>{"UNA", "PAROLALUNGHISSIMAOLTREVENTI", "E ALTRO"}));
}

// NextNoteNumber adds one to the highest note number and pads it to the given number of digits
// before the suffix. The result is never cut: 99999 becomes 100000. An empty highest number, or
// one that does not parse like "A0041", restarts at 1. Zero digits means no padding.
TEST(GoodsInNumberTest, TheNextNumberFollowsTheHighestOne) {
  struct Case {
    std::string highest;
    int digits;
    std::string suffix;
    std::string expected;
  };
  const Case cases[] = {
      {"00041/A", 5, "/A", "00042/A"}, {"", 5, "/A", "00001/A"},    {"A0041", 5, "", "00001"},
      {"99999", 5, "", "100000"},      {"00041/A", 0, "/A", "1/A"}, {"7", 3, "", "008"},
  };
  for (const Case& c : cases) EXPECT_EQ(NextNoteNumber(c.highest, c.digits, c.suffix), c.expected) << c.highest;
}

TEST(PackageCodeTest, CodesAreMadeAndRecognisedByPrefixAndDigits) {
  const PackageCodeFormat cp{"CP", 6};
  // The code is the prefix followed by the number, zero-padded to the configured digits.
  EXPECT_EQ(cp.Code(7), "CP000007");
  EXPECT_EQ(cp.Code(12345678), "CP12345678");                                               // never cut to the digits
  // 18 prefix characters plus 6 digits would make 24. The code is cut to its first 20 characters,
  // so the number's own digit is lost.
  EXPECT_EQ((PackageCodeFormat{"PPPPPPPPPPPPPPPPPP", 6}.Code(7)), "PPPPPPPPPPPPPPPPPP00");  // 20 at most
  EXPECT_EQ((PackageCodeFormat{"CP", -3}.Code(7)), "CP7");  // a setting that is no count of digits
  EXPECT_EQ((PackageCodeFormat{"", 40}.Code(7)), "00000000000000000007");
  struct Case {
    PackageCodeFormat format;
    std::string code;
    bool accepted;
  };
  // Accepts matches the prefix ignoring case and then needs exactly the configured count of
  // decimal digits. An empty prefix with zero digits accepts any text. A prefix with zero digits
  // refuses the bare prefix.
  const Case cases[] = {
      {cp, "CP000007", true},   {cp, "cp000007", true},   {cp, "CP00007", false},       {cp, "CPX00007", false},
      {cp, "CP00000A", false},  {cp, "XX000007", false},  {{"", 0}, "qualsiasi", true}, {{"", 4}, "0042", true},
      {{"", 4}, "004A", false}, {{"CP", 0}, "CP", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.format.Accepts(c.code), c.accepted) << c.code;
}

// The candidate is compared with each configured address after trimming spaces, ignoring case and
// dropping a trailing slash. A different port is refused. An empty candidate is refused even when
// an empty entry is configured, and a list of only empty entries refuses every address.
TEST(PrintServiceAddressTest, OnlyAConfiguredAddressIsAccepted) {
  const std::vector<std::string> configured = {"http://stampa.lan:8090", ""};
  EXPECT_TRUE(IsConfiguredPrintService("http://stampa.lan:8090", configured));
  EXPECT_TRUE(IsConfiguredPrintService(" HTTP://Stampa.lan:8090/ ", configured));
  EXPECT_FALSE(IsConfiguredPrintService("http://stampa.lan:8091", configured));
  EXPECT_FALSE(IsConfiguredPrintService("http://169.254.169.254", configured));
  EXPECT_FALSE(IsConfiguredPrintService("", configured));
  EXPECT_FALSE(IsConfiguredPrintService("http://stampa.lan:8090", {"", ""}));
}

}  // namespace
}  // namespace varnek::warehouse
