#include "common/base/trusted_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace base {
namespace {

namespace fs = std::filesystem;

TEST(TrustedFileTest, UnixTermsForTheLinuxBuild) {
  std::string tmpl = (fs::temp_directory_path() / "trusted-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const fs::path dir = tmpl;
  std::ofstream(dir / "box.exe") << "x";
  fs::create_directory(dir / "open");
  std::ofstream(dir / "open" / "box.exe") << "x";
  ::chmod((dir / "open").c_str(), 0777);
  fs::create_directory_symlink(dir / "open", dir / "link");

  EXPECT_FALSE(CheckTrustedFile((dir / "box.exe").string())) << "in a folder of its owner's, below the sticky /tmp";
  EXPECT_FALSE(CheckTrustedFile((dir / "missing" / "box.exe").string())) << "missing, in a protected folder";
  for (const fs::path& p : {dir / "open" / "box.exe", dir / "link" / "box.exe", dir / "open" / "missing.exe"}) {
    const Error err = CheckTrustedFile(p.string());
    EXPECT_EQ(err.Text(), (dir / "open").string() + " lets others change it (mode 777)") << p;
  }
  ::chmod((dir / "box.exe").c_str(), 0666);
  EXPECT_TRUE(CheckTrustedFile((dir / "box.exe").string()));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace base
