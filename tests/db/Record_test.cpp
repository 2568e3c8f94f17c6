#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include "db/Record.h"

namespace varnek::db {
namespace {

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
      {"caffè latte", 5, "caffè"},             // è is two bytes, one character
      {"àèìòù", 3, "àèì"},
      {"\xF0\x9F\x98\x80xyz", 2, "\xF0\x9F\x98\x80x"},  // a four-byte character
      {"a\xE8zz", 3, "a\xE8z"},                // a lone cp1252 byte counts as one character
      {"ab\xC3", 3, "ab\xC3"},                 // a truncated sequence too
  };
  for (const Case& c : cases) EXPECT_EQ(CutText(c.text, c.width), c.expected) << c.text << " / " << c.width;

  TextField<5> field;
  field = "caffè latte";
  EXPECT_EQ(field, "caffè");
  TextField<5> copy(std::string(10, 'x'));
  EXPECT_EQ(copy.Str(), "xxxxx");
}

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

}  // namespace
}  // namespace varnek::db
