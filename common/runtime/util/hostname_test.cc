/*
 * Checks the caching rules with a counting reader that fails on demand, plus one live call to the
 * platform reader.
 */
#include "common/runtime/util/hostname.h"

#include <gtest/gtest.h>

namespace util {
namespace {

TEST(HostnameTest, KeepsFirstSuccessAndNeverKeepsTheFallback) {
  int calls = 0;
  bool fail = true;
  ScopedHostnameReaderForTesting scoped([&]() -> base::Result<std::string> {
    ++calls;
    if (fail) return base::NewError("no name");
    return "HOST01";
  });
  EXPECT_EQ(Hostname("-"), "-");
  EXPECT_EQ(Hostname("fill"), "fill");
  fail = false;
  EXPECT_EQ(Hostname("-"), "HOST01");
  fail = true;
  EXPECT_EQ(Hostname("-"), "HOST01");  // kept: the reader is not asked again
  // Two failures and one success reach the reader; the fourth call is answered from the kept name.
  EXPECT_EQ(calls, 3);
}

TEST(HostnameTest, OperatingSystemAnswers) {
  const base::Result<std::string> read = ReadHostnameFromOs();
  ASSERT_FALSE(read.error()) << read.error().Text();
  EXPECT_FALSE(read.value().empty());
}

}  // namespace
}  // namespace util
