/*
 * Runs the POSIX file-system functions against a fresh folder under /tmp for each test: renames,
 * stat, folder creation, removal through links, sorted listing and globbing, and reading
 * environment variables. Each test gets its own folder from SetUp, which TearDown deletes with
 * everything in it.
 */
#include "common/base/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "common/base/file.h"
#include "common/base/system_error.h"

namespace base {
namespace {

class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the X's with a unique folder that it creates.
    char tmpl[] = "/tmp/file_system_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + root_ + "'").c_str()); }

  std::string Path(const std::string& rel) const { return root_ + "/" + rel; }
  void Write(const std::string& rel, const std::string& text) const { std::ofstream(Path(rel)) << text; }
  // lstat, so a link counts as there even when what it points to is gone.
  bool Exists(const std::string& rel) const {
    struct stat st {};
    return ::lstat(Path(rel).c_str(), &st) == 0;
  }

  std::string root_;
};

TEST_F(FileSystemTest, RenameReplacesTheTarget) {
  Write("new", "fresh");
  Write("old", "stale");
  ASSERT_FALSE(Rename(Path("new"), Path("old")));
  EXPECT_FALSE(Exists("new"));
  EXPECT_EQ(ReadFile(Path("old")).value(), "fresh");

  const Error err = Rename(Path("missing"), Path("old"));
  EXPECT_TRUE(IsNotExist(err));
  // rfind at position 0 only matches at the start, so this checks the message's prefix.
  EXPECT_EQ(err.Text().rfind("rename " + Path("missing") + " " + Path("old") + ": ", 0), 0u) << err.Text();
}

TEST_F(FileSystemTest, StatTellsFoldersFilesAndMissingApart) {
  Write("file", "x");
  ASSERT_EQ(::symlink(root_.c_str(), Path("link").c_str()), 0);
  EXPECT_FALSE(Stat(Path("file")).value().is_dir);
  EXPECT_TRUE(Stat(root_).value().is_dir);
  EXPECT_TRUE(Stat(Path("link")).value().is_dir);  // follows the link
  const Error err = Stat(Path("nothing")).error();
  EXPECT_TRUE(IsNotExist(err));
  EXPECT_EQ(err.Text().rfind("stat " + Path("nothing") + ": ", 0), 0u) << err.Text();
}

TEST_F(FileSystemTest, MakeDirsCreatesParentsAndAcceptsAnExistingFolder) {
  ASSERT_FALSE(MakeDirs(Path("a/b/c")));
  EXPECT_TRUE(Stat(Path("a/b/c")).value().is_dir);
  EXPECT_FALSE(MakeDirs(Path("a/b/c")));
  // MakeDir fails on a folder that already exists, unlike MakeDirs.
  EXPECT_TRUE(MakeDir(Path("a/b/c")));  // MakeDir wants a new folder
  Write("a/file", "x");
  EXPECT_TRUE(MakeDirs(Path("a/file")));
  // stat of "a/file/sub" fails, so MakeDirs recurses to "a/file", which exists as a file and fails
  // with ENOTDIR.
  EXPECT_TRUE(MakeDirs(Path("a/file/sub")));
}

TEST_F(FileSystemTest, RemoveAllRemovesALinkButNotWhatItPointsTo) {
  char outside_tmpl[] = "/tmp/file_system_outside.XXXXXX";
  ASSERT_NE(mkdtemp(outside_tmpl), nullptr);
  const std::string outside = outside_tmpl;
  std::ofstream(outside + "/keep") << "precious";

  ASSERT_FALSE(MakeDirs(Path("tree/sub")));
  Write("tree/sub/f", "x");
  Write("tree/.hidden", "x");
  // A link inside the tree to a folder outside it; RemoveAll must unlink the link and leave "keep"
  // alone.
  ASSERT_EQ(::symlink(outside.c_str(), Path("tree/sub/link").c_str()), 0);
  EXPECT_FALSE(RemoveAll(Path("tree")));
  EXPECT_FALSE(Exists("tree"));
  EXPECT_EQ(ReadFile(outside + "/keep").value(), "precious");

  EXPECT_FALSE(RemoveAll(Path("tree")));  // missing: no error
  std::system(("rm -rf '" + outside + "'").c_str());
}

TEST_F(FileSystemTest, RemoveTakesAFileOrAnEmptyFolder) {
  Write("f", "x");
  ASSERT_FALSE(MakeDirs(Path("d/e")));
  EXPECT_FALSE(Remove(Path("f")));
  EXPECT_FALSE(Exists("f"));
  // unlink refuses the folder, and rmdir then fails because "e" is still in it.
  EXPECT_TRUE(Remove(Path("d")));  // not empty
  EXPECT_FALSE(Remove(Path("d/e")));
  // The second removal finds nothing, which IsNotExist recognizes.
  EXPECT_TRUE(IsNotExist(Remove(Path("f"))));
}

TEST_F(FileSystemTest, ReadDirNamesAndGlobAreSortedAndSeeDotNames) {
  for (const char* name : {"b.cab", ".dot", "a.msu", "C.cab"}) Write(name, "x");
  ASSERT_FALSE(MakeDir(Path("dir")));
  // Byte order puts "." before upper case before lower case, hence ".dot", "C.cab", "a.msu",
  // "b.cab", "dir".
  const std::vector<std::string> all = {".dot", "C.cab", "a.msu", "b.cab", "dir"};
  EXPECT_EQ(ReadDirNames(root_).value(), all);
  EXPECT_TRUE(IsNotExist(ReadDirNames(Path("nothing")).error()));

  std::vector<std::string> paths;
  for (const auto& name : all) paths.push_back(Path(name));
  EXPECT_EQ(Glob(Path("*")), paths);
  // Both names end in ".cab"; the result keeps the listing's byte order, "C.cab" first.
  EXPECT_EQ(Glob(Path("*.cab")), (std::vector<std::string>{Path("C.cab"), Path("b.cab")}));
  EXPECT_EQ(Glob(Path("?.msu")), (std::vector<std::string>{Path("a.msu")}));
  // A folder that cannot be read gives an empty list, not an error.
  EXPECT_TRUE(Glob(Path("nothing/*")).empty());
}

// The empty variable must come back as "", and the unset one as nullopt.
TEST(GetEnvTest, TellsEmptyFromUnset) {
  ::setenv("FILE_SYSTEM_TEST_EMPTY", "", 1);
  ::setenv("FILE_SYSTEM_TEST_SET", "v a l", 1);
  ::unsetenv("FILE_SYSTEM_TEST_UNSET");
  EXPECT_EQ(GetEnv("FILE_SYSTEM_TEST_EMPTY"), "");
  EXPECT_EQ(GetEnv("FILE_SYSTEM_TEST_SET"), "v a l");
  EXPECT_EQ(GetEnv("FILE_SYSTEM_TEST_UNSET"), std::nullopt);
}

}  // namespace
}  // namespace base
