#include "common/base/process_launcher.h"

#include <gtest/gtest.h>

namespace base {
namespace {

// 65535 is the last decimal text and 65536 the first hexadecimal one; 703710 is 0xabcde, showing
// the digits are lower case.
TEST(ExitStatusErrorTest, DecimalBelow65536ElseHex) {
  const struct {
    uint32_t code;
    const char* text;
  } cases[] = {
      {1, "exit status 1"},
      {3010, "exit status 3010"},
      {65535, "exit status 65535"},
      {65536, "exit status 0x10000"},
      {703710, "exit status 0xabcde"},
      {0x80070005, "exit status 0x80070005"},
      {0xFFFFFFFF, "exit status 0xffffffff"},
  };
  // Compares whole texts, so a prefix or case difference fails.
  for (const auto& c : cases) EXPECT_EQ(ExitStatusError(c.code).Text(), c.text);
}

}  // namespace
}  // namespace base
