/*
 * Exercises WindowsRebootDisabler against the real local file system inside a per-test temporary
 * directory, with the environment supplied as a map. The tests cover which task folder the
 * architecture variable selects, that a failed Windows-folder lookup touches no file, the
 * rename-then-mkdir of the three tasks and its repeat, missing tasks, and how a rename or mkdir
 * failure ends the run and leaves later tasks untouched. Results are checked through file contents
 * and through the recording log's INFO and ERROR messages and their transaction ids.
 */
#include "src/microsoft/rebootdisabler/reboot_disabler.h"

#include <filesystem>
#include <fstream>
#include <map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/base/system_paths.h"
#include "tests/fakes/logger/recording_log.h"

namespace rebootdisabler {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Task files are named "<folder>\<task>" as on Windows; on Linux the
// backslash is part of the file name, so the "folder" is a name prefix
// inside a temporary directory.
class RebootDisablerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name make the directory unique, so parallel test processes or
    // tests do not share files; a leftover from an earlier run is removed before it is created
    // again.
    dir_ = fs::temp_directory_path() / ("reboot_disabler_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Only paths are set here; the folders themselves are never created, since each task file is a
    // single name that starts with one of these paths.
    folders_.system32 = (dir_ / "System32").string();
    folders_.sysnative = (dir_ / "Sysnative").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The environment reader answers only the names in `env` and gives nullopt for the rest, so
  // Make() without an argument acts as if "PROCESSOR_ARCHITEW6432" were unset, and the disabler
  // then works in folders_.system32.
  WindowsRebootDisabler Make(std::map<std::string, std::string> env = {}) {
    return WindowsRebootDisabler(
        log_, folders_,
        [env](const std::string& name) {
          auto it = env.find(name);
          return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
        },
        base::LocalFileSystem());
  }
  // Built on system32 because every Disable test uses Make() without the architecture variable.
  std::string Path(const std::string& task) const { return folders_.system32 + "\\" + task; }
  static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
  TaskFolders folders_;
  std::shared_ptr<fakes::RecordingLog> log_ = std::make_shared<fakes::RecordingLog>();
};

// Both spellings of AMD64 pick Sysnative, while "ARM64" keeps System32, as an unset variable does.
TEST_F(RebootDisablerTest, FolderFollowsTheArchitectureVariable) {
  EXPECT_EQ(Make({{"PROCESSOR_ARCHITEW6432", "AMD64"}}).TaskFolder(), folders_.sysnative);
  EXPECT_EQ(Make({{"PROCESSOR_ARCHITEW6432", "amd64"}}).TaskFolder(), folders_.sysnative);
  EXPECT_EQ(Make({{"PROCESSOR_ARCHITEW6432", "ARM64"}}).TaskFolder(), folders_.system32);
  EXPECT_EQ(Make().TaskFolder(), folders_.system32);
  // The production folders are below the Windows folder the system reports.
  const std::string windows = base::WindowsDirectory().value();
  EXPECT_EQ(SystemTaskFolders().value().system32,
            windows + "\\System32\\Tasks\\Microsoft\\Windows\\UpdateOrchestrator");
  EXPECT_EQ(SystemTaskFolders().value().sysnative,
            windows + "\\Sysnative\\Tasks\\Microsoft\\Windows\\UpdateOrchestrator");
}

// With the folders given as an error, Disable logs that error once under the desktop wording and
// leaves the task file's content as it was.
TEST_F(RebootDisablerTest, WithoutTheWindowsFolderNothingIsTouched) {
  Write(Path("Reboot"), "task");
  WindowsRebootDisabler(log_, base::NewError("GetSystemWindowsDirectory: failed"), base::GetEnv,
                        base::LocalFileSystem())
      .Disable("tx-9");
  EXPECT_EQ(Read(Path("Reboot")), "task");
  EXPECT_THAT(log_->Messages("ERROR"),
              ElementsAre("REBOOT_DISABLER_ERROR failed to disable auto-reboot for desktop windows endpoint, error: "
                          "GetSystemWindowsDirectory: failed"));
}

TEST_F(RebootDisablerTest, RenamesAllThreeAndLeavesDirectories) {
  for (const char* task : {"Reboot", "Reboot_AC", "Reboot_Battery"}) Write(Path(task), task);
  // An existing "Reboot.BAK" file is replaced by the rename: afterwards it holds "Reboot", not
  // "older backup".
  Write(Path("Reboot.BAK"), "older backup");
  Make().Disable("tx-3");
  for (const char* task : {"Reboot", "Reboot_AC", "Reboot_Battery"}) {
    EXPECT_TRUE(fs::is_directory(Path(task))) << task;
    EXPECT_EQ(Read(Path(task) + ".BAK"), task);
  }
  EXPECT_THAT(log_->Messages("INFO"), ElementsAre("successfully disabled auto-reboot for windows endpoint"));
  EXPECT_EQ(log_->Records()[0].txid, "tx-3");

  // A second run finds directories and changes nothing.
  Make().Disable("tx-4");
  // On the second run every task name is already a directory, so no backup is rewritten, a second
  // INFO line is logged and no error.
  EXPECT_EQ(Read(Path("Reboot.BAK")), "Reboot");
  EXPECT_THAT(log_->Messages("INFO").size(), 2u);
  EXPECT_THAT(log_->Messages("ERROR"), IsEmpty());
}

// Only "Reboot_Battery" exists; the missing tasks are skipped, and an empty transaction id is
// accepted.
TEST_F(RebootDisablerTest, MissingFilesAndFolderAreNoFailure) {
  Write(Path("Reboot_Battery"), "battery");
  Make().Disable("");
  EXPECT_FALSE(fs::exists(Path("Reboot")));
  EXPECT_FALSE(fs::exists(Path("Reboot_AC")));
  EXPECT_TRUE(fs::is_directory(Path("Reboot_Battery")));

  // With the whole temporary directory gone, Disable still logs success rather than an error.
  fs::remove_all(dir_);
  Make().Disable("");
  EXPECT_THAT(log_->Messages("INFO").size(), 2u);
  EXPECT_THAT(log_->Messages("ERROR"), IsEmpty());
}

TEST_F(RebootDisablerTest, ARenameFailureStopsAtThatTask) {
  Write(Path("Reboot"), "desktop");
  fs::create_directory(Path("Reboot.BAK"));  // a directory cannot be replaced by a file
  Write(Path("Reboot.BAK") + "/keep", "x");
  Write(Path("Reboot_AC"), "ac");
  // The desktop task "Reboot" fails first, and that failure ends the run: "Reboot_AC" stays a file
  // and no success line is logged.
  Make().Disable("tx");
  ASSERT_EQ(log_->Messages("ERROR").size(), 1u);
  EXPECT_THAT(log_->Messages("ERROR")[0],
              StartsWith("REBOOT_DISABLER_ERROR failed to disable auto-reboot for desktop windows endpoint, error: "
                         "failed to rename file " + Path("Reboot") + ": "));
  EXPECT_EQ(Read(Path("Reboot")), "desktop");
  EXPECT_EQ(Read(Path("Reboot_AC")), "ac");  // the laptop tasks were not handled
  EXPECT_THAT(log_->Messages("INFO"), IsEmpty());

  // Once "Reboot" is gone the desktop step has nothing to do, and the same run converts
  // "Reboot_AC" although "Reboot.BAK" is still a directory.
  fs::remove(Path("Reboot"));
  Make().Disable("tx");
  EXPECT_TRUE(fs::is_directory(Path("Reboot_AC")));
  EXPECT_EQ(log_->Messages("INFO").size(), 1u);
}

TEST_F(RebootDisablerTest, AFailedMkdirAfterTheRenameKeepsTheBackupAndSkipsTheBatteryTask) {
  Write(Path("Reboot_AC"), "ac");
  // The backup name is a second name of the same file: the rename then
  // succeeds without moving anything, and the directory cannot take the name.
  fs::create_hard_link(Path("Reboot_AC"), Path("Reboot_AC.BAK"));
  Write(Path("Reboot_Battery"), "battery");
  Make().Disable("tx");
  // Exactly one ERROR is logged, worded for the laptop step and naming the mkdir of "Reboot_AC".
  ASSERT_EQ(log_->Messages("ERROR").size(), 1u);
  EXPECT_THAT(log_->Messages("ERROR")[0],
              StartsWith("REBOOT_DISABLER_ERROR failed to disable auto-reboot for laptop windows endpoint, error: "
                         "failed to mkdir " + Path("Reboot_AC") + ": "));
  EXPECT_EQ(Read(Path("Reboot_AC.BAK")), "ac");  // nothing rolled back
  // "Reboot_Battery" is not handled after the failed "Reboot_AC".
  EXPECT_EQ(Read(Path("Reboot_Battery")), "battery");
  EXPECT_FALSE(fs::exists(Path("Reboot_Battery.BAK")));
  EXPECT_THAT(log_->Messages("INFO"), IsEmpty());
}

}  // namespace
}  // namespace rebootdisabler
