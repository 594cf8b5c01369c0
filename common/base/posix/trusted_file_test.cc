/*
 * Builds a private folder with a good file, a folder of mode 0777 holding another, and a link to
 * that folder, then checks which paths OpenTrustedFile accepts and that a held file reads what was
 * checked.
 */
#include "common/base/trusted_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "common/base/system_error.h"

namespace base {
namespace {

namespace fs = std::filesystem;

TEST(TrustedFileTest, UnixTermsForTheLinuxBuild) {
  std::string tmpl = (fs::temp_directory_path() / "trusted-XXXXXX").string();
  // mkdtemp makes the folder with mode 0700, owned by this account, so it passes the rule as a
  // folder above.
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const fs::path dir = tmpl;
  std::ofstream(dir / "box.exe") << "x";
  fs::create_directory(dir / "open");
  std::ofstream(dir / "open" / "box.exe") << "x";
  ::chmod((dir / "open").c_str(), 0777);
  // realpath resolves the link to "open", so paths through it fail on that folder.
  fs::create_directory_symlink(dir / "open", dir / "link");

  Result<std::unique_ptr<TrustedFile>> box = OpenTrustedFile((dir / "box.exe").string());
  ASSERT_TRUE(box.ok()) << "in a folder of its owner's, below the sticky /tmp: " << box.error().Text();
  EXPECT_EQ((*box)->Path(), (dir / "box.exe").string());
  // What is read is what was checked, whatever the name leads to by now.
  std::ofstream(dir / "other.exe") << "planted";
  // The rename replaces the name, but the descriptor opened at the check still points at the old
  // file.
  fs::rename(dir / "other.exe", dir / "box.exe");
  EXPECT_EQ((*box)->ReadAll().value(), "x");

  Result<std::unique_ptr<TrustedFile>> missing = OpenTrustedFile((dir / "missing" / "box.exe").string());
  ASSERT_TRUE(missing.ok()) << "missing, in a protected folder: " << missing.error().Text();
  EXPECT_EQ((*missing)->Path(), (dir / "missing" / "box.exe").string());
  // A missing file holds no descriptor, so ReadAll reports ENOENT.
  EXPECT_TRUE(IsNotExist((*missing)->ReadAll().error()));
  for (const fs::path& p : {dir / "open" / "box.exe", dir / "link" / "box.exe", dir / "open" / "missing.exe"}) {
    // The unsticky 0777 folder fails for a file in it, one reached through the link and a missing
    // one alike; %o prints the mode as 777.
    EXPECT_EQ(OpenTrustedFile(p.string()).error().Text(), (dir / "open").string() + " lets others change it (mode 777)")
        << p;
  }
  ::chmod((dir / "box.exe").c_str(), 0666);
  // The file itself writable by others fails even though its folder passes: the sticky exception
  // is for folders only.
  EXPECT_TRUE(OpenTrustedFile((dir / "box.exe").string()).error());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace base
