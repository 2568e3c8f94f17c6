/*
 * Checks small text helpers of the HTTP core. OneLine strips line breaks and control characters
 * and cuts at a byte limit without splitting a UTF-8 sequence. RequestIdOf keeps a client's id
 * only when it is plain and short, and otherwise makes a new one. Fields keeps arrival order while
 * matching names ignoring case.
 */
#include "host/http/detail/Text.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "host/http/Fields.h"
#include "host/http/detail/HeadRules.h"

namespace varnek::http {
namespace {

TEST(OneLineTest, DropsLineBreaksAndControls) {
  // CR, LF, tab, 0x01 and 0x7f all vanish, so the text after the CR LF joins the first line.
  EXPECT_EQ(detail::OneLine("Bad\r\nSet-Cookie: x\tend\x01\x7f"), "BadSet-Cookie: xend");
}

TEST(OneLineTest, CutsWithoutSplittingAUtf8Sequence) {
  // With a limit of 3, plain ASCII is cut at exactly 3 bytes. When a two-byte sequence occupies
  // bytes 3 and 4, the cut would split it, so both of its bytes are dropped.
  EXPECT_EQ(detail::OneLine("abcd", 3), "abc");
  EXPECT_EQ(detail::OneLine("ab\xc3\xa8", 3), "ab");  // "abè": the cut falls inside the è
  EXPECT_EQ(detail::OneLine("ab\xc3\xa8", 4), "ab\xc3\xa8");
}

TEST(RequestIdTest, KeepsAPlainClientIdAndReplacesAnyOther) {
  const std::regex made("[0-9a-f]{16}");
  // An id of letters, digits, '-', '_' and '.' up to 64 characters is returned as sent.
  for (const std::string& kept : {std::string("abc-123_DEF.4"), std::string(64, 'x')}) {
    EXPECT_EQ(detail::RequestIdOf(&kept), kept);
  }
  // Each of these is replaced by a fresh id of 16 lowercase hex digits: an empty id, one of 65
  // characters, a space, CR LF, a quote, '=' or ';', or non-ASCII bytes.
  for (const std::string& replaced : {std::string(), std::string(65, 'x'), std::string("a b"), std::string("a\r\nb"),
                                      std::string("id\"quoted"), std::string("x=1;y"), std::string("caf\xc3\xa9")}) {
    SCOPED_TRACE(replaced);
    EXPECT_TRUE(std::regex_match(detail::RequestIdOf(&replaced), made));
  }
  const std::string first = detail::RequestIdOf(nullptr);
  EXPECT_TRUE(std::regex_match(first, made));
  // With no id, a new one is made on each call, so two calls give different values.
  EXPECT_NE(detail::RequestIdOf(nullptr), first);
}

TEST(FieldsTest, KeepsArrivalOrderAndFindsIgnoringCase) {
  Fields fields;
  fields.Add("Content-Type", "text/plain");
  fields.Add("X-Two", "2");
  fields.Add("x-two", "second");

  EXPECT_EQ(*fields.Find("content-type"), "text/plain");
  // Find returns the first of the two same-named fields, while Count counts both.
  EXPECT_EQ(*fields.Find("X-TWO"), "2");
  EXPECT_EQ(fields.Count("x-Two"), 2u);
  EXPECT_FALSE(fields.Has("X-Three"));
  EXPECT_EQ(fields.Find("X-Three"), nullptr);
  std::vector<std::string> names;
  for (const Field& field : fields) names.push_back(field.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Content-Type", "X-Two", "x-two"}));
}

}  // namespace
}  // namespace varnek::http
