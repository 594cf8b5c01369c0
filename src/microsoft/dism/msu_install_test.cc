/*
 * Runs MsuInstall::Run end to end in a scratch folder, with a fake launcher that records every
 * expand and dism call. Scripted hooks on that launcher write extracted files, return set outcomes
 * or record what they see. Each test arranges the package, what expand extracts and any obstacle
 * in the work folder's path, runs one installation, then checks the returned texts and error, the
 * programs launched and their arguments, the files that remain and the lines logged. Tests that
 * loosen permissions or change TMPDIR put them back before they end.
 */
#include "src/microsoft/dism/msu_install.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/fakes/files/failing_file_system.h"
#include "tests/fakes/logger/recording_log.h"
#include "src/microsoft/dism/testing_support.h"
#include "tests/fakes/process/fake_launcher.h"

namespace dism {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using namespace std::chrono_literals;

// The fake launcher resolves "dism" and "expand" to these paths, and CallsOf filters the recorded
// calls by them.
constexpr char kDismPath[] = "C:\\Windows\\System32\\dism.exe";
constexpr char kExpandPath[] = "C:\\Windows\\System32\\expand.exe";

class MsuInstallTest : public ::testing::Test {
 protected:
  // dir_ is declared before temp_, msu_ and copy_, so it already exists when they are built from
  // it. temp_ is the default unpack folder below the scratch root.
  MsuInstallTest()
      : log_(std::make_shared<fakes::RecordingLog>()), launcher_(std::make_shared<fakes::FakeLauncher>()),
        temp_(dir_.Path("temp/os-patches/msu")), msu_(dir_.Write("windows10.0-kb5034441-x64.msu")) {
    launcher_->AddProgram("dism", kDismPath);
    launcher_->AddProgram("expand", kExpandPath);
  }

  // expand "extracts" these names into its destination folder.
  void Extracts(std::vector<std::string> names) {
    // expand's arguments are "-f:*", the source and the destination. The hook records the bytes of
    // the copy it was given, then writes each name, holding "cab", into the destination.
    launcher_->OnRun(kExpandPath, [this, names](const fakes::LaunchCall& call) {
      expand_read_ = testing::Read(call.args.at(1));
      for (const std::string& name : names) std::ofstream(call.args.at(2) + "/" + name) << "cab";
    });
  }
  // The work folder is the scratch root, so the default folders land below dir_.
  InstallOptions Options(const std::string& msu) const {
    InstallOptions options = testing::Options(kExpandExecutor, msu, dir_.Root());
    options.logger = log_;
    options.launcher = launcher_;
    return options;
  }
  // A new installer is built for each run, with the current msu_, log and launcher.
  interfaces::InstallOutcome Run() { return MsuInstall(Options(msu_)).Run(); }
  std::vector<fakes::LaunchCall> CallsOf(const std::string& program) {
    std::vector<fakes::LaunchCall> out;
    for (const auto& c : launcher_->Calls()) {
      if (c.program == program) out.push_back(c);
    }
    return out;
  }

  testing::ScratchFolder dir_;
  std::shared_ptr<fakes::RecordingLog> log_;
  std::shared_ptr<fakes::FakeLauncher> launcher_;
  std::string temp_;
  std::string msu_;
  // The copy expand reads, kept under the package's own name in the msu-package folder beside the
  // unpack folder.
  std::string copy_ = dir_.Path("temp/os-patches/msu-package/windows10.0-kb5034441-x64.msu");
  std::string expand_read_;
};

// Of the three extracted files, WSUSSCAN.cab is skipped by name and the .txt file by extension,
// which leaves exactly one .cab to install.
TEST_F(MsuInstallTest, InstallsTheOnePackageBesideWsusscan) {
  Extracts({"WSUSSCAN.cab", "Windows10.0-KB5034441-x64.cab", "Windows10.0-KB5034441-x64-pkgProperties.txt"});
  const interfaces::InstallOutcome got = Run();

  EXPECT_EQ(got.stdout_text, "");
  EXPECT_EQ(got.stderr_text, "");
  EXPECT_FALSE(got.error);
  const auto expand = CallsOf(kExpandPath);
  ASSERT_EQ(expand.size(), 1u);
  // expand reads a copy under the package's name in a folder of its own,
  // which is gone once expand has ended.
  EXPECT_THAT(expand[0].args, ElementsAre("-f:*", copy_, temp_));
  // "data" is what dir_.Write put in the package, so the copy expand read held the package's
  // bytes.
  EXPECT_EQ(expand_read_, "data");
  EXPECT_FALSE(testing::Exists(copy_));
  // Only DISM is given a deadline; expand runs without one.
  EXPECT_FALSE(expand[0].deadline.has_value());
  const auto dism = CallsOf(kDismPath);
  ASSERT_EQ(dism.size(), 1u);
  // The third argument of the dism call points at the extracted cab inside the unpack folder.
  EXPECT_EQ(dism[0].args.at(2), "/packagepath:" + temp_ + "/Windows10.0-KB5034441-x64.cab");
  EXPECT_FALSE(testing::Exists(msu_));
  EXPECT_FALSE(testing::Exists(temp_));
  // The first and last INFO lines come from Run itself, and the last one from the package removal
  // during clean-up.
  EXPECT_THAT(log_->Messages("INFO"),
              ElementsAre("filename for install: Windows10.0-KB5034441-x64.cab",
                          "starting installation process for .msu file with path: " + msu_,
                          "start cleaning file: " + msu_));
  EXPECT_THAT(log_->Messages("ERROR"), IsEmpty());
}

// The stale cab is cleared before expand runs; otherwise it would make two cabs, and the run would
// fail with kMoreThanOneCab.
TEST_F(MsuInstallTest, LeftoversOfAnEarlierRunAreClearedFirst) {
  dir_.Write("temp/os-patches/msu/stale-package.cab");
  Extracts({"new-package.cab"});
  const interfaces::InstallOutcome got = Run();
  EXPECT_EQ(got.stderr_text, "");
  ASSERT_EQ(CallsOf(kDismPath).size(), 1u);
  EXPECT_EQ(CallsOf(kDismPath)[0].args.at(2), "/packagepath:" + temp_ + "/new-package.cab");
}

// A new package is written each round, because the round before deleted it. "PACKAGE.CAB" fails
// the exact ".cab" match, so both rounds find no cab, and the unpack folder is removed.
TEST_F(MsuInstallTest, NoPackageCab) {
  // An upper-case extension is no .cab.
  for (const auto& names : std::vector<std::vector<std::string>>{{"WSUSSCAN.cab"}, {"PACKAGE.CAB", "WSUSSCAN.cab"}}) {
    msu_ = dir_.Write("windows10.0-kb1-x64.msu");
    Extracts(names);
    const interfaces::InstallOutcome got = Run();
    EXPECT_EQ(got.stdout_text, "");
    EXPECT_EQ(got.stderr_text, "got no .cab files in .msu file, (except WSUSCAN)");
    EXPECT_FALSE(got.error);
    EXPECT_FALSE(testing::Exists(msu_));
    EXPECT_FALSE(testing::Exists(temp_));
  }
  EXPECT_THAT(CallsOf(kDismPath), IsEmpty());
}

// Two cabs give kMoreThanOneCab as stderr with no error. The package is deleted, but the unpack
// folder is kept, so a.cab is still there.
TEST_F(MsuInstallTest, TwoPackageCabsLeaveTheFolderForTheNextRun) {
  Extracts({"a.cab", "b.cab", "WSUSSCAN.cab"});
  const interfaces::InstallOutcome got = Run();
  EXPECT_EQ(got.stderr_text, "got more than 1 .cab file in .msu file, (except WSUSCAN)");
  EXPECT_FALSE(got.error);
  EXPECT_THAT(CallsOf(kDismPath), IsEmpty());
  EXPECT_FALSE(testing::Exists(msu_));
  EXPECT_TRUE(testing::Exists(temp_ + "/a.cab"));
  EXPECT_THAT(log_->Messages("DEBUG"), ::testing::Contains("len .cab files to install = 2"));
}

// DISM's exit code 87 is reported in stderr_text, not as the error. The log line shows how an
// empty error is formatted.
TEST_F(MsuInstallTest, DismFailureIsReportedAndEverythingRemoved) {
  Extracts({"p.cab"});
  launcher_->AnswerRun(kDismPath, base::ProcessOutcome{"one\r\n\r\ntwo", "", 87, false});
  const interfaces::InstallOutcome got = Run();
  EXPECT_EQ(got.stderr_text, "exit status 87.one.two");
  EXPECT_FALSE(got.error);
  EXPECT_FALSE(testing::Exists(msu_));
  EXPECT_FALSE(testing::Exists(temp_));
  EXPECT_THAT(log_->Messages("ERROR"),
              ElementsAre("DISM_INSTALL_ERROR failed to install patch, error: %!s(<nil>), stderr: exit status 87.one.two"));
}

// The dangling link is listed and passes the .cab filter, but Stat fails on it. The stat error is
// returned alongside kFileNotFound, and it is logged during clean-up.
TEST_F(MsuInstallTest, TheOnePackageVanishedBeforeDism) {
  // Listed, but gone by the time it is looked at: a link to nothing.
  launcher_->OnRun(kExpandPath, [](const fakes::LaunchCall& call) {
    std::filesystem::create_symlink(call.args.at(2) + "/gone-target", call.args.at(2) + "/Windows10.0-KB1-x64.cab");
  });
  const interfaces::InstallOutcome got = Run();
  EXPECT_EQ(got.stdout_text, "");
  EXPECT_EQ(got.stderr_text, "file not found on machine");
  ASSERT_TRUE(got.error);
  EXPECT_THAT(CallsOf(kDismPath), IsEmpty());
  EXPECT_THAT(log_->Messages("ERROR"),
              ElementsAre("DISM_INSTALL_ERROR failed to install patch, error: " + got.error.Text() +
                          ", stderr: file not found on machine"));
  EXPECT_FALSE(testing::Exists(msu_));
  EXPECT_FALSE(testing::Exists(temp_));
}

// A launcher with no programs registered makes the lookup of expand fail. The lookup error is
// wrapped, and clean-up still deletes the package and the folders.
TEST_F(MsuInstallTest, ExpandNotFound) {
  auto launcher = std::make_shared<fakes::FakeLauncher>();
  InstallOptions options = Options(msu_);
  options.launcher = launcher;
  const interfaces::InstallOutcome got = MsuInstall(std::move(options)).Run();
  EXPECT_EQ(got.stderr_text, "");
  EXPECT_EQ(got.error.Text(),
            "failed to execute lookpath command: exec: \"expand\": executable file not found in %PATH%");
  EXPECT_FALSE(testing::Exists(msu_));
  EXPECT_FALSE(testing::Exists(temp_));
}

// A non-zero exit from expand becomes an "exit status" error wrapped with the package path. stderr
// stays empty, which the log line shows after "stderr: ".
TEST_F(MsuInstallTest, ExpandFailure) {
  launcher_->AnswerRun(kExpandPath, base::ProcessOutcome{"", "", 1, false});
  const interfaces::InstallOutcome got = Run();
  EXPECT_EQ(got.stdout_text, "");
  EXPECT_EQ(got.stderr_text, "");
  EXPECT_EQ(got.error.Text(), "failed to expand msu file with path " + msu_ + ": exit status 1");
  EXPECT_FALSE(testing::Exists(msu_));
  EXPECT_FALSE(testing::Exists(temp_));
  EXPECT_THAT(log_->Messages("ERROR"),
              ElementsAre("DISM_INSTALL_ERROR failed to install patch, error: " + got.error.Text() + ", stderr: "));
}

// A plain file stands where the folder's parent belongs, so making the folder fails before expand.
// Clean-up still deletes the package.
TEST_F(MsuInstallTest, TempFolderThatCannotBeMadeIsTheError) {
  // A file where the folder's parent belongs: the folder cannot be made.
  dir_.Write("temp/os-patches");
  const interfaces::InstallOutcome got = Run();
  ASSERT_TRUE(got.error);
  EXPECT_EQ(got.error.Text(), "cannot make temp\\os-patches\\msu anew: temp\\os-patches is not a folder");
  EXPECT_THAT(CallsOf(kExpandPath), IsEmpty());
  EXPECT_FALSE(testing::Exists(msu_));
}

// The folder is made anew and private for each installation: where the
// working directory lets users make folders, a link planted in its path
// would steer what expand writes, what DISM installs and what the clean-up
// deletes. Such a path is refused, nothing runs, and what the link points
// to stays as it was.
TEST_F(MsuInstallTest, ALinkInTheFoldersPathIsRefusedAndItsTargetKept) {
  const std::string outside = dir_.Write("outside/msu/keep.cab", "precious");
  std::filesystem::create_directories(dir_.Path("temp"));
  std::filesystem::create_directory_symlink(dir_.Path("outside"), dir_.Path("temp/os-patches"));
  Extracts({"p.cab"});
  const interfaces::InstallOutcome got = Run();
  ASSERT_TRUE(got.error);
  EXPECT_EQ(got.error.Text(), "cannot make temp\\os-patches\\msu anew: temp\\os-patches is a link or junction");
  EXPECT_THAT(CallsOf(kExpandPath), IsEmpty());
  EXPECT_THAT(CallsOf(kDismPath), IsEmpty());
  EXPECT_TRUE(testing::Exists(outside));
  EXPECT_THAT(log_->Messages("ERROR"),
              ::testing::Contains("MSU_INSTALL_ERROR failed to remove file: temp\\os-patches\\msu, error: remove "
                                  "temp\\os-patches\\msu: temp\\os-patches is a link or junction"));
}

// The folder's permissions are sampled while expand runs and must be owner-only (0700).
TEST_F(MsuInstallTest, TheFolderIsNewAndOnlyTheOwnersWhileExpandWrites) {
  std::filesystem::perms seen{};
  launcher_->OnRun(kExpandPath, [&seen](const fakes::LaunchCall& call) {
    seen = std::filesystem::status(call.args.at(2)).permissions();
    std::ofstream(call.args.at(2) + "/p.cab") << "cab";
  });
  EXPECT_EQ(Run().stderr_text, "");
  EXPECT_EQ(seen, std::filesystem::perms::owner_all);
}

// The system's temporary folder of the Linux build, for one test.
class ScopedTmpdir {
 public:
  explicit ScopedTmpdir(const std::string& dir) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    ::setenv("TMPDIR", dir.c_str(), 1);
  }
  ~ScopedTmpdir() {
    if (old_) ::setenv("TMPDIR", old_->c_str(), 1);
    else ::unsetenv("TMPDIR");
  }

 private:
  std::optional<std::string> old_;
};

// Where others may change the working folder, or the temp or os-patches
// already below it, the work folder is made in the system's temporary
// folder under a random name instead, and said so; nothing below the
// working folder is made or removed, a left-over there included.
TEST_F(MsuInstallTest, APlaceOthersMayChangeSendsTheFolderToTheSystemsTemp) {
  // Three rounds, in which the scratch root, temp, or temp/os-patches in turn is the one opened to
  // all.
  for (const std::string open_to_others : {"", "temp", "temp/os-patches"}) {
    testing::ScratchFolder work, system_temp;
    const std::string leftover = work.Write("temp/os-patches/msu/old.cab", "left over");
    const std::string msu = work.Write("p.msu");
    // temp and os-patches are tightened first, so that in each round only `opened` is loose.
    for (const char* folder : {"temp", "temp/os-patches"}) {
      std::filesystem::permissions(work.Path(folder), std::filesystem::perms::owner_all);
    }
    const std::string opened = open_to_others.empty() ? work.Root() : work.Path(open_to_others);
    std::filesystem::permissions(opened, std::filesystem::perms::all);
    ScopedTmpdir tmp(system_temp.Root());
    // A new launcher and log each round, so the calls and messages checked belong to this round
    // only.
    launcher_ = std::make_shared<fakes::FakeLauncher>();
    launcher_->AddProgram("dism", kDismPath);
    launcher_->AddProgram("expand", kExpandPath);
    std::string unpacked_into;
    launcher_->OnRun(kExpandPath, [&unpacked_into](const fakes::LaunchCall& call) {
      unpacked_into = call.args.at(2);
      std::ofstream(unpacked_into + "/p.cab") << "cab";
    });
    log_ = std::make_shared<fakes::RecordingLog>();

    InstallOptions options = Options(msu);
    options.work_dir = work.Root();
    const interfaces::InstallOutcome got = MsuInstall(std::move(options)).Run();
    EXPECT_FALSE(got.error) << open_to_others;
    EXPECT_EQ(got.stderr_text, "") << open_to_others;
    // The fallback folder is os-patches- followed by 32 hex digits, directly under TMPDIR.
    EXPECT_THAT(unpacked_into, ::testing::MatchesRegex(system_temp.Root() + "/os-patches-[0-9a-f]{32}"));
    ASSERT_EQ(CallsOf(kDismPath).size(), 1u) << open_to_others;
    EXPECT_EQ(CallsOf(kDismPath)[0].args.at(2), "/packagepath:" + unpacked_into + "/p.cab");
    EXPECT_FALSE(testing::Exists(unpacked_into)) << "removed after the install";
    // The leftover below the working folder survives, so nothing there was removed.
    EXPECT_TRUE(testing::Exists(leftover)) << open_to_others;
    EXPECT_THAT(log_->Messages("INFO"),
                ::testing::Contains("unpacking into " + unpacked_into + " instead of temp\\os-patches\\msu: " + opened +
                                    " lets others change it (mode 0777)"));
    EXPECT_THAT(log_->Messages("ERROR"), IsEmpty()) << open_to_others;
    // `opened` is set back to owner-only before the next round.
    std::filesystem::permissions(opened, std::filesystem::perms::owner_all);
  }
}

// Only a private place that cannot be made fails the install, naming it.
TEST_F(MsuInstallTest, APrivatePlaceThatCannotBeMadeIsTheError) {
  // The root is opened to all so the fallback to TMPDIR is taken. TMPDIR then names a folder that
  // does not exist, so the private folder cannot be made and the install fails.
  std::filesystem::permissions(dir_.Root(), std::filesystem::perms::all);
  const std::string missing = dir_.Path("no-such-temp");
  ScopedTmpdir tmp(missing);
  Extracts({"p.cab"});
  const interfaces::InstallOutcome got = Run();
  ASSERT_TRUE(got.error);
  EXPECT_THAT(got.error.Text(), StartsWith("cannot make a private work folder in " + missing + ": "));
  EXPECT_THAT(CallsOf(kExpandPath), IsEmpty());
  // Nothing was created below the working folder either.
  EXPECT_FALSE(testing::Exists(dir_.Path("temp")));
  std::filesystem::permissions(dir_.Root(), std::filesystem::perms::owner_all);
}

// The injected failure makes copying the held package fail. The error names the destination
// folder, nothing is launched, and the package and both folders are removed.
TEST_F(MsuInstallTest, APackageThatCannotBeCopiedIsNotExpanded) {
  auto files = std::make_shared<fakes::FailingFileSystem>();
  files->Fail("HeldFile.CopyTo", msu_, base::NewError("read " + msu_ + ": The device is not ready."));
  InstallOptions options = Options(msu_);
  options.files = files;
  const interfaces::InstallOutcome got = MsuInstall(std::move(options)).Run();
  EXPECT_EQ(got.error.Text(), "cannot copy " + msu_ + " into temp\\os-patches\\msu-package: read " + msu_ +
                                  ": The device is not ready.");
  EXPECT_THAT(launcher_->Calls(), IsEmpty());
  EXPECT_FALSE(testing::Exists(msu_));
  EXPECT_FALSE(testing::Exists(temp_));
  EXPECT_FALSE(testing::Exists(dir_.Path("temp/os-patches/msu-package")));
}

}  // namespace
}  // namespace dism
