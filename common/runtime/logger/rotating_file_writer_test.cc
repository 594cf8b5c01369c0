/*
 * Exercises RotatingFileWriter in a fresh per-test directory with a controllable clock: now_ feeds
 * every backup stamp and age check, so expected backup names are fixed strings. Logs live in
 * dir_/sub, which lets tests see the writer create missing folders, and Names and Read inspect
 * that folder directly.
 */
#include "common/runtime/logger/rotating_file_writer.h"

#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "common/runtime/logger/gzip_test_util.h"

namespace fs = std::filesystem;

namespace logger {
namespace {

class RotatingFileWriterTest : public testing::Test {
 protected:
  void SetUp() override {
    // The test's own name keeps tests from sharing files; the folder is removed first in case an
    // earlier run left it behind.
    dir_ = fs::path(testing::TempDir()) /
           (std::string("rotate_") + testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string LogPath() const { return (dir_ / "sub" / "plugin.exe.log").string(); }
  RotationSettings Settings(int64_t max_bytes, int backups = 0, int age = 0) const {
    // The lambda captures `this`, so changing now_ between writes moves the writer's clock.
    return {LogPath(), max_bytes, backups, age, [this] { return now_; }};
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_ / "sub")) names.insert(e.path().filename().string());
    return names;
  }
  std::string Read(const std::string& name) const { return ReadFile((dir_ / "sub" / name).string()); }

  base::Time now_ = base::Time::FromCivil({2026, 2, 5, 10, 11, 12, 345000000});
  fs::path dir_;
};

TEST_F(RotatingFileWriterTest, OpensOnFirstWriteAndAppends) {
  fs::create_directories(dir_ / "sub");
  { std::ofstream(LogPath(), std::ios::binary) << "old\n"; }
  RotatingFileWriter w(Settings(1000));
  // Constructing the writer leaves the file untouched; it is opened only on the first write.
  EXPECT_EQ(Read("plugin.exe.log"), "old\n");
  ASSERT_FALSE(w.Write("new\n"));
  EXPECT_EQ(Read("plugin.exe.log"), "old\nnew\n");
  ASSERT_FALSE(w.Close());
  ASSERT_FALSE(w.Write("again\n"));  // reopens after Close
  EXPECT_EQ(Read("plugin.exe.log"), "old\nnew\nagain\n");
}

TEST_F(RotatingFileWriterTest, NothingIsCreatedBeforeAWrite) {
  RotatingFileWriter w(Settings(1000));
  EXPECT_FALSE(fs::exists(dir_));
  ASSERT_FALSE(w.Write("x\n"));
  EXPECT_EQ(Read("plugin.exe.log"), "x\n");  // the folder is made as well
}

TEST_F(RotatingFileWriterTest, RotatesAtMaxSizeIntoGzippedUtcNamedBackup) {
  RotatingFileWriter w(Settings(10));
  ASSERT_FALSE(w.Write("12345\n"));
  ASSERT_FALSE(w.Write("1234\n"));   // 11 bytes would pass 10: a new file first
  EXPECT_EQ(Names(), (std::set<std::string>{"plugin.exe.log", "plugin.exe-2026-02-05T10-11-12.345.log.gz"}));
  EXPECT_EQ(Read("plugin.exe.log"), "1234\n");
  EXPECT_EQ(Gunzip(Read("plugin.exe-2026-02-05T10-11-12.345.log.gz")), "12345\n");
  // 11 bytes is longer than the 10-byte maximum itself, so the write fails instead of rotating.
  const base::Error too_long = w.Write("0123456789A");
  ASSERT_TRUE(too_long);
  EXPECT_EQ(too_long.Text(), "write length 11 exceeds maximum file size 10");
}

TEST_F(RotatingFileWriterTest, ExistingFileTooFullIsRotatedOnOpen) {
  fs::create_directories(dir_ / "sub");
  { std::ofstream(LogPath(), std::ios::binary) << "123456789"; }
  RotatingFileWriter w(Settings(10));
  ASSERT_FALSE(w.Write("a"));  // 9 + 1 reaches the maximum
  EXPECT_EQ(Read("plugin.exe.log"), "a");
  EXPECT_EQ(Names().size(), 2u);
}

TEST_F(RotatingFileWriterTest, KeepsOnlyMaxBackupsNewestFirst) {
  // Each record is 4 bytes against a 4-byte maximum, so every write after the first rotates; at
  // most 2 backups may stay.
  RotatingFileWriter w(Settings(4, 2));
  for (int i = 0; i < 5; ++i) {
    ASSERT_FALSE(w.Write(std::to_string(i) + "abc"));
    // One minute per write gives each rotation a distinct stamp.
    now_ = base::Time::FromUnix(now_.UnixSeconds() + 60, now_.Nanoseconds());
  }
  // Rotations at 10:12, 10:13, 10:14 and 10:15 held files 0..3; the two newest stay.
  EXPECT_EQ(Names(), (std::set<std::string>{"plugin.exe.log", "plugin.exe-2026-02-05T10-14-12.345.log.gz",
                                            "plugin.exe-2026-02-05T10-15-12.345.log.gz"}));
  EXPECT_EQ(Gunzip(Read("plugin.exe-2026-02-05T10-15-12.345.log.gz")), "3abc");
  EXPECT_EQ(Read("plugin.exe.log"), "4abc");
}

TEST_F(RotatingFileWriterTest, RemovesBackupsOlderThanMaxAgeAndLeavesOtherFiles) {
  fs::create_directories(dir_ / "sub");
  for (const char* name : {"plugin.exe-2026-01-01T00-00-00.000.log.gz", "plugin.exe-2026-02-04T00-00-00.000.log",
                           "plugin.exe-notastamp.log", "other.log"}) {
    std::ofstream(dir_ / "sub" / name) << "x";
  }
  // Seven days before 2026-02-05 10:11:12 puts the January 1 backup out and keeps the February 4
  // one, which gets compressed; names outside the prefix-stamp-extension form are left alone.
  RotatingFileWriter w(Settings(100, 0, 7));
  // With no log file yet, Rotate only creates an empty one, but the cleanup still runs over the
  // existing backups.
  ASSERT_FALSE(w.Rotate());
  EXPECT_EQ(Names(), (std::set<std::string>{"plugin.exe.log", "plugin.exe-2026-02-04T00-00-00.000.log.gz",
                                            "plugin.exe-notastamp.log", "other.log"}));
}

}  // namespace
}  // namespace logger
