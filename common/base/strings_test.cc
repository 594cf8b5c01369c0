/*
 * Table test of Trim: only characters of the given set go, only at the ends, and a text made
 * wholly of them, or empty, becomes empty.
 */
#include "common/base/strings.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(TrimTest, DropsOnlyTheGivenCharactersAtBothEnds) {
  const struct {
    std::string_view text;
    std::string_view chars;
    std::string_view want;
  } cases[] = {
      {" \t\n\v\f\ra b\r\n", kAsciiWhitespace, "a b"},
      {"a \t b", kAsciiWhitespace, "a \t b"},
      {"  \r\n ", kAsciiWhitespace, ""},
      {"", kAsciiWhitespace, ""},
      {"\vx\f", " \t\r\n", "\vx\f"},
      {"\r\n x \t", " \t", "\r\n x"},
      {"xx", "", "xx"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Trim(c.text, c.chars), c.want) << "text: " << c.text;
  }
  // Without a set, Trim uses kAsciiWhitespace.
  EXPECT_EQ(Trim("\t word \n"), "word");
}

}  // namespace
}  // namespace base
