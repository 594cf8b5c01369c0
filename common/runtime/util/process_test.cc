/*
 * Checks that the process name and directory come from the recorded argument 0, and that the
 * executable path reported by the operating system is used when no arguments are given.
 */
#include "common/runtime/util/process.h"

#include <gtest/gtest.h>

#include "common/runtime/util/path.h"

namespace util {
namespace {

TEST(ProcessTest, NameAndDirComeFromArgumentZeroAsGiven) {
  const char* argv[] = {"/opt/agent/plugins/plugin.exe", "cfg.json"};
  SetProcessArgs(2, argv);
  EXPECT_EQ(ProcessName(), "plugin.exe");
  EXPECT_EQ(ProcessDir(), "/opt/agent/plugins");

  // When argument 0 has no directory, the directory is ".".
  const char* bare[] = {"plugin.exe"};
  SetProcessArgs(1, bare);
  EXPECT_EQ(ProcessName(), "plugin.exe");
  EXPECT_EQ(ProcessDir(), ".");
}

TEST(ProcessTest, EmptyArgumentZeroFallsBackToTheOperatingSystem) {
  const std::string exe = ExecutablePathFromOs();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(BaseName(exe), "util_test");
  // With no arguments at all, the operating system's path stands in.
  SetProcessArgs(0, nullptr);
  EXPECT_EQ(ProcessName(), BaseName(exe));
  EXPECT_EQ(ProcessDir(), DirName(exe));
}

}  // namespace
}  // namespace util
