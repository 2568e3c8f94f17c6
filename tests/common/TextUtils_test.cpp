#include "common/TextUtils.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace varnek {
namespace {

TEST(TextUtils, IsDigits) {
  const struct {
    const char* text;
    bool expected;
  } cases[] = {{"0", true},   {"0123456789", true}, {"", false},    {" 1", false},      {"1 ", false},
               {"-1", false}, {"1.0", false},       {"12a", false}, {"\xD9\xA1", false}};
  for (const auto& c : cases) EXPECT_EQ(IsDigits(c.text), c.expected) << '"' << c.text << '"';
}

TEST(TextUtils, ReplaceQuotes) {
  EXPECT_EQ(ReplaceQuotes("l'acqua dell'orto", "''"), "l''acqua dell''orto");
  EXPECT_EQ(ReplaceQuotes("''", "''"), "''''");
  EXPECT_EQ(ReplaceQuotes("senza apici", "''"), "senza apici");
  EXPECT_EQ(ReplaceQuotes("a'b", ""), "ab");
}

TEST(TextUtils, ReplaceLineEnds) {
  const struct {
    std::string text, replacement;
    bool drop;
    std::string expected;
  } cases[] = {
      {"a\r\nb\rc\nd", " ", false, "a b c d"},
      {"a\r\n", " ", false, "a "},
      {"a\r\n", " ", true, "a"},
      {"a\r", "|", true, "a"},
      {"a\n", "|", true, "a"},
      {"a\n\n", "|", true, "a|"},    // only one line end is dropped
      {"a\r\r\n", "|", true, "a|"},  // the trailing pair goes, the lone CR stays
      {"a\n\r", "|", false, "a||"},  // LF CR is not a pair
      {"a\r\n\r\nb", "<br>", false, "a<br><br>b"},
      {"\r\n", "x", true, ""},
      {"", "x", true, ""},
      {"riga", "x", true, "riga"},
      // Three passes in order: a replacement holding line ends is itself replaced by the later passes.
      {"a\r\nb", "\r\n", false, "a\r\r\n\r\nb"},
      {"a\rb", "\n", false, "a\nb"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReplaceLineEnds(c.text, c.replacement, c.drop), c.expected)
        << testing::PrintToString(c.text) << " drop=" << c.drop;
}

TEST(TextUtils, AsciiCaseFoldingLeavesOtherBytesAlone) {
  EXPECT_EQ(UpperAscii("Nome Server \xC3\xA8"), "NOME SERVER \xC3\xA8");
  EXPECT_EQ(LowerAscii("Lettera DISCO \xC3\x88"), "lettera disco \xC3\x88");
  EXPECT_TRUE(SameText("Lettera Disco Server", "LETTERA disco SERVER"));
  EXPECT_FALSE(SameText("caff\xC3\xA8", "CAFF\xC3\x88"));  // è and È differ outside ASCII
  EXPECT_FALSE(SameText("abc", "abcd"));
  EXPECT_FALSE(SameText("[", "{"));  // 0x5B / 0x7B differ by the case bit but are not letters
  EXPECT_TRUE(StartsWithText("ARTxyz", "art"));
  EXPECT_TRUE(StartsWithText("abc", ""));
  EXPECT_FALSE(StartsWithText("ar", "art"));
  EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
  EXPECT_EQ(Trim("   "), "");
}

TEST(TextUtils, UpperTextFoldsTheLettersOfWindows1252AsTheArchiveDoes) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"Niccolò", "NICCOLÒ"},
      {"àèéìòù çñ äöü åæø ýþ", "ÀÈÉÌÒÙ ÇÑ ÄÖÜ ÅÆØ ÝÞ"},
      {"ÿ œ š ž", "Ÿ Œ Š Ž"},
      {"ß ÷ µ", "ß ÷ µ"},    // no upper case in the character set
      {"ł ω я", "ł ω я"},    // letters outside it stay as they are
      {"a\xE8z", "A\xE8Z"},  // a stray cp1252 byte is kept
      {"ALREADY 123", "ALREADY 123"},
  };
  for (const auto& c : cases) EXPECT_EQ(UpperText(c.text), c.expected) << c.text;
}

TEST(TextUtils, WidthsCountCharactersNotBytes) {
  const struct {
    const char* text;
    size_t count;
    const char* first;
    const char* rest;
  } cases[] = {
      {"ÀBCC001", 3, "ÀBC", "C001"}, {"CLI00123", 3, "CLI", "00123"},
      {"Àb", 3, "Àb", ""},           {"\xF0\x9F\x98\x80xy", 1, "\xF0\x9F\x98\x80", "xy"},
      {"a\xE8zz", 2, "a\xE8", "zz"}, {"", 3, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FirstCharacters(c.text, c.count), c.first) << c.text;
    EXPECT_EQ(WithoutFirstCharacters(c.text, c.count), c.rest) << c.text;
  }
  // A shortened message never ends in half a character.
  EXPECT_EQ(Abbreviated("caffè", 5), "caff...");
  EXPECT_EQ(Abbreviated("caffè latte", 6), "caffè...");
  EXPECT_EQ(Abbreviated("caffè", 6), "caffè");
}

TEST(TextUtils, StrToIntDef) {
  const int d = -999;
  const struct {
    const char* text;
    int expected;
  } cases[] = {
      {"0", 0},
      {"42", 42},
      {"-7", -7},
      {"+5", 5},
      {"007", 7},
      {"  12", 12},
      {"$1F", 31},
      {"$1f", 31},
      {"0x10", 16},
      {"0X10", 16},
      {"-$10", -16},
      {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},
      {"$7FFFFFFF", INT_MAX},
      {"$FFFFFFFF", -1},
      {"2147483648", d},
      {"-2147483649", d},
      {"$100000000", d},
      {"99999999999999999999", d},
      {"", d},
      {" ", d},
      {"-", d},
      {"+", d},
      {"$", d},
      {"0x", d},
      {"12 ", d},
      {"12a", d},
      {"1.5", d},
      {"1,5", d},
      {"\t12", d},
      {"--1", d},
      {"$G", d},
      {"1e3", d},
  };
  for (const auto& c : cases) EXPECT_EQ(StrToIntDef(c.text, d), c.expected) << '"' << c.text << '"';
}

TEST(TextUtils, ToValidUtf8KeepsUtf8AndTranscodesCp1252) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"caff\xE8", "caff\xC3\xA8"},                                        // cp1252 è
      {"caff\xC3\xA8", "caff\xC3\xA8"},                                    // already UTF-8
      {"\xE2\x82\xAC \xF0\x9F\x98\x80", "\xE2\x82\xAC \xF0\x9F\x98\x80"},  // € and an emoji stay
      {"plain ascii", "plain ascii"},
      {"", ""},
      {"\x80\x92\x9F", "\xE2\x82\xAC\xE2\x80\x99\xC5\xB8"},  // € ’ Ÿ from the 0x80-0x9F block
      {"\x81\x8D", "\xC2\x81\xC2\x8D"},                      // undefined bytes keep their Latin-1 value
      {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                      // overlong form is not UTF-8
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},      // nor is a surrogate
      {"\xC3", "\xC3\x83"},                                  // truncated sequence
      {"\xC3\xA8 e \xE8", "\xC3\x83\xC2\xA8 e \xC3\xA8"},    // one bad byte: the whole text is cp1252
  };
  for (const auto& c : cases) {
    const std::string got = ToValidUtf8(c.in);
    EXPECT_EQ(got, c.out) << testing::PrintToString(c.in);
    EXPECT_TRUE(IsValidUtf8(got));
  }
}

TEST(TextUtils, Utf8ToCp1252) {
  EXPECT_EQ(Utf8ToCp1252("caff\xC3\xA8 \xE2\x82\xAC \xE2\x80\x99"), "caff\xE8 \x80 \x92");
  EXPECT_EQ(Utf8ToCp1252("\xE6\x97\xA5 x"), "? x");  // no cp1252 character
  EXPECT_EQ(Utf8ToCp1252("a\xFF"
                         "b"),
            "a?b");  // malformed input
  // Every cp1252 byte survives the trip to UTF-8 and back.
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
}

}  // namespace
}  // namespace varnek
