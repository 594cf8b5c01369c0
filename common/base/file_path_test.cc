/*
 * Table tests of CleanPath in both styles, each case an input paired with its expected output; the
 * input is printed with any failing assertion.
 */
#include "common/base/file_path.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(CleanPathTest, WindowsStyle) {
  const char* cases[][2] = {
      {"C:\\A\\os-patching_agent_plugin_cfg.json", "C:\\A\\os-patching_agent_plugin_cfg.json"},
      {"C:/A//B/./c.json", "C:\\A\\B\\c.json"},
      {"C:\\A\\..\\..\\c.json", "C:\\c.json"},
      {"a\\..\\..\\b", "..\\b"},
      {"", "."},
      {".\\", "."},
      {"C:", "C:."},
      {"C:\\", "C:\\"},
      {"\\\\host\\share\\x\\..\\y", "\\\\host\\share\\y"},
      {"os-patching_agent_plugin_cfg.json", "os-patching_agent_plugin_cfg.json"},
  };
  for (auto& c : cases) EXPECT_EQ(CleanPath(c[0], PathStyle::kWindows), c[1]) << c[0];
}

TEST(CleanPathTest, PosixStyle) {
  const char* cases[][2] = {
      {"/a//b/./c/../d", "/a/b/d"}, {"../../x", "../../x"}, {"/..", "/"}, {"", "."}, {"a\\b", "a\\b"}};
  for (auto& c : cases) EXPECT_EQ(CleanPath(c[0], PathStyle::kPosix), c[1]) << c[0];
}

}  // namespace
}  // namespace base
