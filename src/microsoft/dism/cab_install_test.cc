/*
 * Tests CabInstall end to end with a scratch folder, a recording log and a fake launcher that
 * resolves "dism" to a fixed path and answers its runs. Each test writes a package and builds an
 * installer, either through the fixture or with a swapped launcher or failing file system. It then
 * runs the installer and checks the returned outcome, the launcher calls, what is left on disk and
 * the logged lines. OnRun callbacks act while DISM would be running, either to read the copy DISM
 * is given or to alter the folders around the package.
 */
#include "src/microsoft/dism/cab_install.h"

#include <chrono>
#include <filesystem>
#include <memory>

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
using namespace std::chrono_literals;

// The path the fake launcher resolves "dism" to; every expected launch and every answer is keyed
// by it.
constexpr char kDismPath[] = "C:\\Windows\\System32\\dism.exe";

class CabInstallTest : public ::testing::Test {
 protected:
  // Registers the program for the kDismExecutor name, so FindSystemProgram succeeds in every test
  // that keeps this launcher.
  CabInstallTest() : log_(std::make_shared<fakes::RecordingLog>()),
                     launcher_(std::make_shared<fakes::FakeLauncher>()) {
    launcher_->AddProgram("dism", kDismPath);
  }

  // Starts from testing::Options with the scratch root as work directory and puts in the fixture's
  // recording log and fake launcher, so a test can still swap the launcher or file system
  // afterwards.
  InstallOptions Options(const std::string& path) const {
    InstallOptions options = testing::Options(kDismExecutor, path, dir_.Root());
    options.logger = log_;
    options.launcher = launcher_;
    return options;
  }
  // The default limit of one hour keeps the deadline far off, so only the limit tests reach the
  // time-out path before DISM starts.
  CabInstall Make(const std::string& path, base::Duration timeout = 1h) {
    InstallOptions options = Options(path);
    options.time_limit = timeout;
    return CabInstall(std::move(options));
  }
  // Where the tests expect the installation's work folder below the scratch root; the copy DISM is
  // given lives here.
  std::string WorkFolder() const { return dir_.Path("temp/os-patches/cab"); }
  // Sets what the fake returns when kDismPath is run: output, standard error, exit code, and
  // whether the run was killed at the deadline.
  void Answer(uint32_t code, std::string out = "", std::string err = "", bool killed = false) {
    launcher_->AnswerRun(kDismPath, base::ProcessOutcome{std::move(out), std::move(err), code, killed});
  }

  std::shared_ptr<fakes::RecordingLog> log_;
  std::shared_ptr<fakes::FakeLauncher> launcher_;
  testing::ScratchFolder dir_;
};

// Exit code 0 with no run error and no standard error leaves both texts empty, because
// FormatDismOutputs keeps DISM's printed output only beside a run error, so the success banner is
// dropped.
TEST_F(CabInstallTest, RunsDismWithItsArgumentsAndRemovesThePackage) {
  const std::string cab = dir_.Write("dl/windows10.0-kb5034441-x64.cab", "the package's bytes");
  const std::string copy = WorkFolder() + "/windows10.0-kb5034441-x64.cab";
  std::string dism_read;
  // Reads the copy while DISM would be running, before the clean-up removes the work folder.
  launcher_->OnRun(kDismPath, [&](const fakes::LaunchCall&) { dism_read = testing::Read(copy); });
  Answer(0, "Deployment Image Servicing and Management tool\r\n\r\nThe operation completed successfully.");
  const interfaces::InstallOutcome got = Make(cab).Run();

  EXPECT_EQ(got.stdout_text, "");
  EXPECT_EQ(got.stderr_text, "");
  EXPECT_FALSE(got.error);
  const auto calls = launcher_->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].program, kDismPath);
  // DISM installs a copy in the installation's own work folder, under the
  // package's name, and the folder goes with the package afterwards.
  EXPECT_THAT(calls[0].args, ElementsAre("/online", "/add-package", "/packagepath:" + copy, "/quiet", "/norestart"));
  EXPECT_EQ(dism_read, "the package's bytes");
  EXPECT_TRUE(calls[0].deadline.has_value());
  EXPECT_FALSE(testing::Exists(cab));
  EXPECT_FALSE(testing::Exists(WorkFolder()));
  EXPECT_THAT(log_->Messages("INFO"), ElementsAre("starting installation process for .cab file with path: " + cab,
                                                  "starting cleanup process for .cab file with path: " + cab));
  EXPECT_THAT(log_->Messages("ERROR"), IsEmpty());
}

TEST_F(CabInstallTest, MissingPackageRunsNothing) {
  const interfaces::InstallOutcome got = Make(dir_.Path("gone.cab")).Run();
  EXPECT_EQ(got.stdout_text, "");
  EXPECT_EQ(got.stderr_text, "file not found on machine");
  EXPECT_FALSE(got.error);
  EXPECT_THAT(launcher_->Calls(), IsEmpty());
}

// Exit code 3010 becomes a run error whose text is returned as standard output, with an empty
// standard error, so Run logs no failure.
TEST_F(CabInstallTest, RebootRequiredIsSuccessOnStandardOutput) {
  const std::string cab = dir_.Write("p.cab");
  Answer(3010, "paragraph");
  const interfaces::InstallOutcome got = Make(cab).Run();
  EXPECT_EQ(got.stdout_text, "exit status 3010");
  EXPECT_EQ(got.stderr_text, "");
  EXPECT_FALSE(testing::Exists(cab));
  EXPECT_THAT(log_->Messages("ERROR"), IsEmpty());
}

// A nonzero exit gives a run error. The standard error then joins, with ".", the run error's text,
// DISM's output split at blank lines, and DISM's standard error with "Exit code: 5" explained by
// the lookup.
TEST_F(CabInstallTest, FailureReportsRunErrorParagraphsAndStderr) {
  const std::string cab = dir_.Write("p.cab");
  Answer(703710, "Error: 0x800f081f\r\n\r\nThe source files could not be found.", "Exit code: 5\r\n");
  const interfaces::InstallOutcome got = Make(cab).Run();
  const std::string want =
      "exit status 0xabcde.Error: 0x800f081f.The source files could not be found..Exit code: 5, Message: Access "
      "is denied.";
  EXPECT_EQ(got.stdout_text, "");
  EXPECT_EQ(got.stderr_text, want);
  EXPECT_FALSE(got.error);
  EXPECT_FALSE(testing::Exists(cab));
  // Each code the table knows, explained beside the existing line.
  EXPECT_THAT(log_->Messages("ERROR"),
              ElementsAre("DISM_INSTALL_ERROR code 0x800F081F CBS_E_SOURCE_MISSING: the source files of the package "
                          "could not be found; class: needs someone to act",
                          "DISM_INSTALL_ERROR code 0x00000005 (5) ERROR_ACCESS_DENIED: access denied; class: needs "
                          "someone to act",
                          "DISM_INSTALL_ERROR failed to install patch, error: %!s(<nil>), stderr: " + want));
}

// A run killed at the deadline drops both of DISM's texts. The standard error becomes
// kTimeLimitPassed explained by the lookup, and no run error is passed.
TEST_F(CabInstallTest, KilledAtTheDeadlineReportsTimeout) {
  const std::string cab = dir_.Write("p.cab");
  Answer(1, "partial output", "partial error", /*killed=*/true);
  const interfaces::InstallOutcome got = Make(cab).Run();
  EXPECT_EQ(got.stdout_text, "");
  EXPECT_EQ(got.stderr_text, "Exit code: 1460, Message: This operation returned because the timeout period expired.");
  EXPECT_FALSE(got.error);
  EXPECT_FALSE(testing::Exists(cab));
}

TEST_F(CabInstallTest, LimitAlreadyPassedLeavesDismUnstarted) {
  // Both a zero and a negative limit give a deadline no later than the start, so the launch is
  // skipped and the time-out text returned. The package is written again in each round because the
  // first round deletes it.
  for (base::Duration limit : {base::Duration(0), base::Duration(-5s)}) {
    const std::string cab = dir_.Write("p.cab");
    const interfaces::InstallOutcome got = Make(cab, limit).Run();
    EXPECT_EQ(got.stderr_text,
              "Exit code: 1460, Message: This operation returned because the timeout period expired.");
    EXPECT_FALSE(testing::Exists(cab));
  }
  EXPECT_THAT(launcher_->Calls(), IsEmpty());
}

// A launcher with no programs makes FindSystemProgram fail. ExecDism returns the wrapped error,
// and Run still removes the package and the work folder.
TEST_F(CabInstallTest, DismNotFoundIsAnErrorAndThePackageStillGoes) {
  auto launcher = std::make_shared<fakes::FakeLauncher>();
  const std::string cab = dir_.Write("p.cab");
  InstallOptions options = Options(cab);
  options.launcher = launcher;
  const interfaces::InstallOutcome got = CabInstall(std::move(options)).Run();
  EXPECT_EQ(got.stdout_text, "");
  EXPECT_EQ(got.stderr_text, "");
  EXPECT_EQ(got.error.Text(), "failed to execute lookpath command: exec: \"dism\": executable file not found in %PATH%");
  EXPECT_FALSE(testing::Exists(cab));
  EXPECT_THAT(log_->Messages("ERROR"),
              ElementsAre("DISM_INSTALL_ERROR failed to install patch, error: " + got.error.Text() + ", stderr: "));
}

// A launch error with no exit code is the first piece. DISM's empty output still adds an empty
// last paragraph, hence the trailing full stop.
TEST_F(CabInstallTest, StartFailureIsReportedAsStandardError) {
  const std::string cab = dir_.Write("p.cab");
  launcher_->AnswerRun(kDismPath, base::NewError("fork/exec dism: access denied"));
  const interfaces::InstallOutcome got = Make(cab).Run();
  EXPECT_EQ(got.stderr_text, "fork/exec dism: access denied.");
  EXPECT_FALSE(got.error);
}

// The package held since the start is removed through that handle alone: when
// that fails (its name leads elsewhere by now, or the system refuses), the
// failure is logged and nothing is removed by name instead.
TEST_F(CabInstallTest, AFailedRemovalOfTheHeldPackageIsLoggedAndNothingElseRemoved) {
  // Only the held handle's removal is made to fail. The error is logged and the file stays, while
  // the outcome itself is left untouched.
  const std::string cab = dir_.Write("p.cab");
  auto files = std::make_shared<fakes::FailingFileSystem>();
  files->Fail("HeldFile.Remove", cab, base::NewError("delete " + cab + ": Access is denied."));
  InstallOptions options = Options(cab);
  options.files = files;
  const interfaces::InstallOutcome got = CabInstall(std::move(options)).Run();
  EXPECT_EQ(got.stderr_text, "");
  EXPECT_FALSE(got.error);
  EXPECT_THAT(log_->Messages("ERROR"), ElementsAre("CAB_INSTALL_ERROR failed to remove file: " + cab +
                                                   ", error: delete " + cab + ": Access is denied."));
  EXPECT_TRUE(testing::Exists(cab));
}

// A folder on the package's path replaced by a link while DISM runs: DISM
// still reads the bytes that were held, and the clean-up deletes neither the
// file of the same name the link leads to nor anything else.
TEST_F(CabInstallTest, AFolderSwappedForALinkWhileDismRunsSteersNothing) {
  const std::string cab = dir_.Write("dl/p.cab", "checked bytes");
  const std::string decoy = dir_.Write("outside/p.cab", "someone else's file");
  std::string dism_read;
  // While DISM runs, the package's folder is moved aside and a directory link to the decoy's
  // folder is put in its place. DISM's path is taken from its third argument, after the
  // /packagepath: prefix.
  launcher_->OnRun(kDismPath, [&](const fakes::LaunchCall& call) {
    std::filesystem::rename(dir_.Path("dl"), dir_.Path("dl-moved"));
    std::filesystem::create_directory_symlink(dir_.Path("outside"), dir_.Path("dl"));
    dism_read = testing::Read(call.args.at(2).substr(std::string("/packagepath:").size()));
  });
  const interfaces::InstallOutcome got = Make(cab).Run();
  EXPECT_EQ(got.stderr_text, "");
  EXPECT_EQ(dism_read, "checked bytes");
  EXPECT_EQ(testing::Read(decoy), "someone else's file");
  EXPECT_EQ(testing::Read(dir_.Path("dl-moved/p.cab")), "checked bytes");
  // The held file's removal refuses because the name now leads to the decoy, and the work folder
  // is still removed.
  EXPECT_THAT(log_->Messages("ERROR"), ElementsAre("CAB_INSTALL_ERROR failed to remove file: " + cab + ", error: remove " +
                                                   cab + ": the name leads to another file than the one installed"));
  EXPECT_FALSE(testing::Exists(WorkFolder()));
}

// A copy that cannot be made is a failed installation attempt: DISM does not
// run, and the package and the work folder go as after any other attempt.
TEST_F(CabInstallTest, APackageThatCannotBeCopiedIsNotInstalled) {
  // A failed copy becomes the outcome's error, named with the work folder's relative path, and
  // DISM is never launched.
  const std::string cab = dir_.Write("p.cab");
  auto files = std::make_shared<fakes::FailingFileSystem>();
  files->Fail("HeldFile.CopyTo", cab, base::NewError("write p.cab: There is not enough space on the disk."));
  InstallOptions options = Options(cab);
  options.files = files;
  const interfaces::InstallOutcome got = CabInstall(std::move(options)).Run();
  const std::string want =
      "cannot copy " + cab + " into temp\\os-patches\\cab: write p.cab: There is not enough space on the disk.";
  EXPECT_EQ(got.error.Text(), want);
  EXPECT_EQ(got.stderr_text, "");
  EXPECT_THAT(launcher_->Calls(), IsEmpty());
  EXPECT_THAT(log_->Messages("ERROR"),
              ElementsAre("DISM_INSTALL_ERROR failed to install patch, error: " + want + ", stderr: "));
  EXPECT_FALSE(testing::Exists(cab));
  EXPECT_FALSE(testing::Exists(WorkFolder()));
}

}  // namespace
}  // namespace dism
