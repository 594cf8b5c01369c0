#include "common/base/command_line.h"

#include <gtest/gtest.h>

namespace base {
namespace {

// What CommandLineToArgvW and the C runtime give back is checked under Wine
// (tests/integration/test_platform.py); this table pins the quoting itself.
TEST(QuoteArgumentTest, Table) {
  const struct {
    std::string arg, quoted;
  } cases[] = {
      {"plain", "plain"},
      {"/packagepath:C:\\x\\a.cab", "/packagepath:C:\\x\\a.cab"},  // lone backslashes stay
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"tab\there", "\"tab\there\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\"b", "a\\\"b"},
      {"a\\\"b", "a\\\\\\\"b"},             // a\"b: the backslash before the quote doubles
      {"C:\\dir\\", "C:\\dir\\"},            // trailing backslash without blanks: literal
      {"C:\\my dir\\", "\"C:\\my dir\\\\\""},  // with blanks: doubled before the closing quote
      {"C:\\my dir\\\\", "\"C:\\my dir\\\\\\\\\""},
      {"\\\\server\\share", "\\\\server\\share"},
      {"\"", "\\\""},
      {"ünïcødé ä", "\"ünïcødé ä\""},
  };
  for (const auto& c : cases) EXPECT_EQ(QuoteArgument(c.arg), c.quoted) << c.arg;
}

TEST(JoinCommandLineTest, ProgramNameHasNoEscapes) {
  EXPECT_EQ(JoinCommandLine("C:\\Windows\\System32\\dism.exe", {"/online", "/quiet"}),
            "C:\\Windows\\System32\\dism.exe /online /quiet");
  EXPECT_EQ(JoinCommandLine("C:\\Program Files\\x\\y.exe", {"", "a b"}), "\"C:\\Program Files\\x\\y.exe\" \"\" \"a b\"");
  EXPECT_EQ(JoinCommandLine("", {}), "\"\"");
}

}  // namespace
}  // namespace base
