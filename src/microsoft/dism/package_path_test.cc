/*
 * Checks CheckPackagePath against a table of Windows paths, each either taken or refused with an
 * exact reason, and against a few POSIX paths. Refused cases compare the whole error text, so they
 * fix both the reason wording and the "refused filepath" prefix with the quoted path.
 */
#include "src/microsoft/dism/package_path.h"

#include <gtest/gtest.h>

#include "common/base/format.h"

namespace dism {
namespace {

TEST(PackagePathTest, OnlyPlainAbsolutePathsOnALocalDrive) {
  struct Case {
    const char* path;
    // When why is set, it is the exact reason expected after the quoted path.
    const char* why;  // null: taken
  } cases[] = {
      {"C:\\os-patches\\kb5036663.cab", nullptr},
      {"d:/downloads/windows10.0-kb5034441-x64.msu", nullptr},
      {"C:\\Program Files\\agent\\kb 1.cab", nullptr},
      {"C:\\caf\xc3\xa9\\kb.cab", nullptr},
      {"os-patches\\kb.cab", "not an absolute path on a local drive"},
      {"\\os-patches\\kb.cab", "not an absolute path on a local drive"},
      {"C:kb.cab", "not an absolute path on a local drive"},
      {"\\\\server\\share\\kb.cab", "not an absolute path on a local drive"},
      {"\\\\?\\C:\\kb.cab", "not an absolute path on a local drive"},
      {"\\\\.\\C:\\kb.cab", "not an absolute path on a local drive"},
      {"C:\\a\\..\\Windows\\kb.cab", "a relative name"},
      {"C:\\a\\.\\kb.cab", "a relative name"},
      {"C:\\a\\\\kb.cab", "an empty name"},
      {"C:\\a\\kb.cab:stream", "a reserved character"},
      {"C:\\a\\\"kb\".cab", "a reserved character"},
      {"C:\\a\\*.cab", "a reserved character"},
      {"C:\\a\\kb.cab\nC:\\b.cab", "a control character"},
      {"C:\\a\\kb.cab.", "a name ending in a dot or blank"},
      {"C:\\a \\kb.cab", "a name ending in a dot or blank"},
      {"C:\\a\\nul.cab", "a device name"},
      {"C:\\CON\\kb.cab", "a device name"},
      {"C:\\a\\com1", "a device name"},
      {"C:\\a\\com10.cab", nullptr},
  };
  // "C:\\a\\kb.cab:stream" reports a reserved character because the colon check runs before the
  // other name checks. "com10.cab" is taken because only a single digit makes a device name.
  for (const Case& c : cases) {
    const base::Error err = CheckPackagePath(c.path, base::PathStyle::kWindows);
    if (c.why == nullptr) {
      // Streaming the text shows the reason whenever a path meant to be taken is refused.
      EXPECT_FALSE(err) << c.path << ": " << err.Text();
    } else {
      EXPECT_EQ(err.Text(), "refused filepath " + base::Quote(c.path) + ": " + c.why);
    }
  }
  // The path is 5003 bytes, over the 4096 limit. Only the first 16 characters, "refused filepath",
  // are compared.
  EXPECT_EQ(CheckPackagePath("C:\\" + std::string(5000, 'a'), base::PathStyle::kWindows).Text().substr(0, 16),
            "refused filepath");
}

// Under kPosix only the leading slash, empty names and "." or ".." names matter: "tmp/kb.cab"
// lacks the slash and "/tmp/../etc/kb.cab" holds "..".
TEST(PackagePathTest, PosixPathsForTheLinuxBuild) {
  EXPECT_FALSE(CheckPackagePath("/tmp/x/kb.cab", base::PathStyle::kPosix));
  EXPECT_TRUE(CheckPackagePath("tmp/kb.cab", base::PathStyle::kPosix));
  EXPECT_TRUE(CheckPackagePath("/tmp/../etc/kb.cab", base::PathStyle::kPosix));
}

}  // namespace
}  // namespace dism
