#include "common/Base64.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace varnek {
namespace {

std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

std::string Without(std::string s, std::string_view drop) {
  std::erase_if(s, [&](char c) { return drop.find(c) != std::string_view::npos; });
  return s;
}

TEST(Base64, KnownVectors) {
  const struct {
    std::string plain, encoded;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"},
               {std::string("\x00\xFF\xFE", 3), "AP/+"},
               {"\xFB\xEF\xBE", "++++"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Encode(c.plain), c.encoded);
    std::string out = "stale";
    ASSERT_TRUE(Base64Decode(c.encoded, out)) << c.encoded;
    EXPECT_EQ(out, c.plain);
  }
}

TEST(Base64, EncodesIn76CharacterLinesWithCrLf) {
  for (size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{56}, size_t{57}, size_t{58}, size_t{114},
                   size_t{115}, size_t{1000}, size_t{100003}}) {
    const std::string bytes = RandomBytes(n, static_cast<unsigned>(n));
    const std::string text = Base64Encode(bytes);
    SCOPED_TRACE(n);
    // Every line but the last is exactly 76 characters; no line break at the end.
    size_t start = 0, lines = 0;
    for (size_t eol; (eol = text.find("\r\n", start)) != std::string::npos; start = eol + 2, ++lines)
      EXPECT_EQ(eol - start, 76u);
    const size_t last = text.size() - start;
    EXPECT_LE(last, 76u);
    EXPECT_TRUE(n == 0 || last > 0);
    EXPECT_EQ(lines, n == 0 ? 0 : (n - 1) / 57);
    EXPECT_EQ(Without(text, "\r\n").size(), (n + 2) / 3 * 4);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<std::ptrdiff_t>(lines));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), static_cast<std::ptrdiff_t>(lines));

    std::string out;
    ASSERT_TRUE(Base64Decode(text, out));
    EXPECT_EQ(out, bytes);
    // Unbroken, LF-only and blank-separated forms decode the same.
    for (const std::string& variant : {Without(text, "\r\n"), Without(text, "\r"), " " + text + "\r\n\t"}) {
      ASSERT_TRUE(Base64Decode(variant, out));
      EXPECT_EQ(out, bytes);
    }
  }
}

TEST(Base64, DecodeAcceptsLooseFormsAndRejectsGarbage) {
  const struct {
    std::string text;
    bool ok;
    std::string plain;
  } cases[] = {
      {"Zg", true, "f"},  // padding left out
      {"Zm8", true, "fo"},
      {"Zg=", true, "f"},
      {"Zm 9v\r\nYg ==", true, "foob"},  // blanks and breaks anywhere, even inside the padding
      {"Zm9v\nYmFy\n", true, "foobar"},
      {"   ", true, ""},
      {"Z", false, ""},  // a single leftover character cannot come from encoding
      {"Zm9vY", false, ""},
      {"Zg===", false, ""},  // too much padding
      {"=", false, ""},
      {"Z===", false, ""},
      {"Zm=9", false, ""},  // data after padding
      {"Zg==Zg==", false, ""},
      {"Zm9v!", false, ""},
      {"Zm9v-_", false, ""},  // url-safe alphabet is not accepted
      {"Zm9\x80v", false, ""},
  };
  for (const auto& c : cases) {
    std::string out = "stale";
    EXPECT_EQ(Base64Decode(c.text, out), c.ok) << testing::PrintToString(c.text);
    EXPECT_EQ(out, c.plain) << testing::PrintToString(c.text);
    // What a text can decode to is known without decoding it, and is never less than what it decodes to.
    if (c.ok) {
      EXPECT_EQ(Base64DecodedSizeAtMost(c.text), c.plain.size()) << testing::PrintToString(c.text);
    }
  }
  const std::string bytes(1000, '\xAB');
  EXPECT_EQ(Base64DecodedSizeAtMost(Base64Encode(bytes)), bytes.size());
}

}  // namespace
}  // namespace varnek
