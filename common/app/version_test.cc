/*
 * Pins EncodeVersion's exact output: escaped quotes in the name, every key in field order, and RFC
 * 3339 times with the fraction trimmed, so 500000000 ns becomes ".5".
 */
#include "common/app/version.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(VersionTest, EncodesEveryFieldInOrderWithTimesInRfc3339) {
  Version v;
  v.Name = "plugin \"x\".exe";
  v.FileVersion = "1.0.991.0";
  v.ProductVersion = "1.0.991";
  v.BuildSHA = "abc";
  v.CompiledOn = base::Time::FromCivil({2024, 3, 5, 10, 20, 30, 0});
  v.RunningSince = base::Time::FromCivil({2024, 3, 6, 1, 2, 3, 500000000});
  EXPECT_EQ(EncodeVersion(v),
            "{\"name\":\"plugin \\\"x\\\".exe\",\"file_version\":\"1.0.991.0\",\"product_version\":\"1.0.991\","
            "\"lastModifiedOn\":\"0001-01-01T00:00:00Z\",\"build_sha\":\"abc\","
            "\"compiled_on\":\"2024-03-05T10:20:30Z\",\"running_since\":\"2024-03-06T01:02:03.5Z\"}");
}

}  // namespace
}  // namespace app
