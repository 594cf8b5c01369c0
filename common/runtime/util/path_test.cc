/*
 * Table tests for BaseName, DirName and JoinPath, covering roots, repeated and trailing
 * separators, the empty path and the "." directory.
 */
#include "common/runtime/util/path.h"

#include <gtest/gtest.h>

namespace util {
namespace {

// These cases use "/" only, which every platform treats as a separator.
TEST(PathTest, BaseAndDir) {
  struct Case {
    const char* path;
    const char* base;
    const char* dir;
  } cases[] = {
      {"/opt/agent/plugin.exe", "plugin.exe", "/opt/agent"},
      {"plugin.exe", "plugin.exe", "."},
      {"/plugin.exe", "plugin.exe", "/"},
      {"a//b", "b", "a"},
      {"dir/", "", "dir"},
      {"", "", "."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BaseName(c.path), c.base) << c.path;
    EXPECT_EQ(DirName(c.path), c.dir) << c.path;
  }
}

TEST(PathTest, JoinUsesOneSeparator) {
  const std::string sep(1, PathSeparator());
  EXPECT_EQ(JoinPath(".", "x.log"), "x.log");
  EXPECT_EQ(JoinPath("", "x.log"), "x.log");
  // The joiner inserts the platform separator, so the expected text is built from PathSeparator
  // rather than a literal.
  EXPECT_EQ(JoinPath("/opt", "x.log"), "/opt" + sep + "x.log");
  // A trailing "/" already counts as a separator on every platform, so nothing is added.
  EXPECT_EQ(JoinPath("/opt/", "x.log"), "/opt/x.log");
}

}  // namespace
}  // namespace util
