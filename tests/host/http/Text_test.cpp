#include "host/http/detail/Text.h"

#include <gtest/gtest.h>

#include "host/http/Fields.h"

namespace varnek::http {
namespace {

TEST(OneLineTest, DropsLineBreaksAndControls) {
  EXPECT_EQ(detail::OneLine("Bad\r\nSet-Cookie: x\tend\x01\x7f"), "BadSet-Cookie: xend");
}

TEST(OneLineTest, CutsWithoutSplittingAUtf8Sequence) {
  EXPECT_EQ(detail::OneLine("abcd", 3), "abc");
  EXPECT_EQ(detail::OneLine("ab\xc3\xa8", 3), "ab");  // "abè": the cut falls inside the è
  EXPECT_EQ(detail::OneLine("ab\xc3\xa8", 4), "ab\xc3\xa8");
}

TEST(FieldsTest, KeepsArrivalOrderAndFindsIgnoringCase) {
  Fields fields;
  fields.Add("Content-Type", "text/plain");
  fields.Add("X-Two", "2");
  fields.Add("x-two", "second");

  EXPECT_EQ(*fields.Find("content-type"), "text/plain");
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
