/*
 * Feeds tables of paths to CheckOutputPath. The first test expects no error for each accepted
 * form. The second expects an error whose text contains the quoted phrase; it matches on a
 * fragment, so the wrapper's prefix and the path itself do not affect the match.
 */
#include "src/capture/output_path.h"

#include <string>

#include <gtest/gtest.h>

namespace capture {
namespace {

TEST(OutputPathTest, PlainLocalAndRelativePathsAreTaken) {
  // "COM10.json" and "LPT.json" have a device prefix without a single digit after it. The last
  // path holds non-ASCII bytes in one element.
  for (const char* path : {"C:\\support\\endpoint.json", "d:/out/endpoint.json", "endpoint.json",
                           "..\\captures\\endpoint 2.json", ".\\a.b.json", "COM10.json",
                           "Z:\\tmp\\LPT.json", "C:\\n\xC3\xBCl\\x.json"}) {
    EXPECT_FALSE(CheckOutputPath(path)) << path << ": " << CheckOutputPath(path).Text();
  }
}

// Each phrase names the first check that fires. So "\\?\C:\x.json" expects the wildcard refusal,
// and the last case, 233 characters long and three above the limit, expects "longer than".
TEST(OutputPathTest, OtherFormsAreRefused) {
  const struct {
    std::string path;
    const char* why;
  } cases[] = {
      {"", "empty"},
      {"\\\\server\\share\\x.json", "network, device or root-relative"},
      {"//server/share/x.json", "network, device or root-relative"},
      {"\\\\?\\C:\\x.json", "control or wildcard"},
      {"\\\\.\\PhysicalDrive0", "network, device or root-relative"},
      {"\\x.json", "network, device or root-relative"},
      {"C:x.json", "relative to that drive"},
      {"C:", "relative to that drive"},
      {"C:\\x.json:stream", "stream"},
      {"x.json::$DATA", "stream"},
      {"NUL", "names a device"},
      {"C:\\out\\nul.json", "names a device"},
      {"con .txt", "names a device"},
      {"C:\\aux\\x.json", "names a device"},
      {"COM1", "names a device"},
      {"lpt9.json", "names a device"},
      {"COM\xC2\xB9.json", "names a device"},
      {"CONOUT$", "names a device"},
      {"C:\\out\\x.json.", "ends in a dot or a blank"},
      {"C:\\out \\x.json", "ends in a dot or a blank"},
      {"C:\\out\\\\x.json", "empty element"},
      {"C:\\out\\", "empty element"},
      {"..", "names a folder"},
      {"C:\\out\\.", "names a folder"},
      {"C:\\out\\x*.json", "control or wildcard"},
      {"x\".json", "control or wildcard"},
      {"x\n.json", "control or wildcard"},
      {"C:\\" + std::string(kMaxOutputPath, 'a'), "longer than"},
  };
  for (const auto& c : cases) {
    const base::Error err = CheckOutputPath(c.path);
    // ASSERT ends the test at the first path that is wrongly accepted, so the Text lookup below
    // never runs on an empty error.
    ASSERT_TRUE(err) << c.path;
    EXPECT_NE(err.Text().find(c.why), std::string::npos) << c.path << ": " << err.Text();
  }
}

}  // namespace
}  // namespace capture
