// Both installers with a package that cannot be held: refused with the
// reason, nothing started, nothing deleted (the package, the link's target
// and an earlier installation's folders all stay).

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/base/held_file.h"
#include "common/base/system_error.h"
#include "src/microsoft/dism/cab_install.h"
#include "src/microsoft/dism/msu_install.h"
#include "src/microsoft/dism/testing_support.h"
#include "tests/fakes/files/failing_file_system.h"
#include "tests/fakes/logger/recording_log.h"
#include "tests/fakes/process/fake_launcher.h"

namespace dism {
namespace {

using ::testing::IsEmpty;
using namespace std::chrono_literals;

// One way for holding the package to fail, with `why` being the reason text the refusal must end
// with.
struct HoldCase {
  const char* name;
  // Makes the package at `path`, or has `files` refuse to hold it.
  std::function<void(const testing::ScratchFolder& dir, const std::string& path, fakes::FailingFileSystem& files)>
      arrange;
  const char* why;
  // The package's folder below the scratch folder.
  const char* folder = "";
};

// Wraps a system error code and text as a base::Error, the form in which FailingFileSystem is told
// to refuse HoldFile.
base::Error SystemRefusal(uint32_t code, const char* why) {
  return base::Error(std::make_shared<base::SystemError>(code, why));
}

// The first two cases inject a refusal for an existing file. The other three inject nothing and
// arrange the refusal on disk as a folder, a link, or a path through a linked folder.
const HoldCase kCases[] = {
    {"held for writing elsewhere",
     [](const auto& dir, const std::string& path, auto& files) {
       dir.Write(std::filesystem::path(path).filename().string());
       files.Fail("HoldFile", path, SystemRefusal(32, base::kHeldElsewhere));
     },
     base::kHeldElsewhere},
    {"access denied",
     [](const auto& dir, const std::string& path, auto& files) {
       dir.Write(std::filesystem::path(path).filename().string());
       files.Fail("HoldFile", path, SystemRefusal(5, base::kHoldDenied));
     },
     base::kHoldDenied},
    {"a folder",
     [](const auto& dir, const std::string& path, auto&) {
       dir.Write(std::filesystem::path(path).filename().string() + "/inner");
     },
     base::kHoldFolder},
    {"a link",
     [](const auto& dir, const std::string& path, auto&) {
       // The link points at outside/target, which the test has already written with "precious", so
       // the check can show that the target was left untouched.
       std::filesystem::create_symlink(dir.Path("outside/target"), path);
     },
     base::kHoldLink},
    {"reached through a linked folder",
     [](const auto& dir, const std::string& path, auto&) {
       // The package really exists, under outside/, and is reached as downloads/p.* through the
       // directory link; the file itself must be kept.
       dir.Write("outside/" + std::filesystem::path(path).filename().string(), "precious package");
       std::filesystem::create_directory_symlink(dir.Path("outside"), dir.Path("downloads"));
     },
     base::kHoldThroughLink, "downloads/"},
};

// Each case runs against both installers, the .cab one and the .msu one.
TEST(PackageHoldTest, APackageThatCannotBeHeldIsRefusedAndNothingDeleted) {
  for (const bool msu : {false, true}) {
    for (const HoldCase& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + (msu ? ", .msu" : ", .cab"));
      testing::ScratchFolder dir;
      // Leftovers in both work folders show that no clean-up runs before the hold succeeds.
      const std::string left_msu = dir.Write("temp/os-patches/msu/earlier.cab");
      const std::string left_cab = dir.Write("temp/os-patches/cab/earlier.cab");
      const std::string target = dir.Write("outside/target", "precious");
      const std::string path = dir.Path(std::string(c.folder) + (msu ? "p.msu" : "p.cab"));
      auto files = std::make_shared<fakes::FailingFileSystem>();
      c.arrange(dir, path, *files);
      auto log = std::make_shared<fakes::RecordingLog>();
      auto launcher = std::make_shared<fakes::FakeLauncher>();
      launcher->AddProgram("dism", "C:\\Windows\\System32\\dism.exe");
      launcher->AddProgram("expand", "C:\\Windows\\System32\\expand.exe");

      InstallOptions options = testing::Options(msu ? kExpandExecutor : kDismExecutor, path, dir.Root());
      options.logger = log;
      options.launcher = launcher;
      options.files = files;
      const interfaces::InstallOutcome got =
          msu ? MsuInstall(std::move(options)).Run() : CabInstall(std::move(options)).Run();

      EXPECT_EQ(got.error.Text(), "refused filepath \"" + path + "\": " + c.why);
      EXPECT_EQ(got.stdout_text, "");
      EXPECT_EQ(got.stderr_text, "");
      EXPECT_THAT(launcher->Calls(), IsEmpty());
      // symlink_status does not follow links, so a link counts as still present even when its
      // target is missing.
      EXPECT_TRUE(std::filesystem::symlink_status(path).type() != std::filesystem::file_type::not_found);
      EXPECT_TRUE(testing::Exists(left_msu));
      EXPECT_TRUE(testing::Exists(left_cab));
      EXPECT_EQ(testing::Read(target), "precious");
      // In the linked-folder case, the package read through the link still holds its content.
      if (*c.folder != '\0') EXPECT_EQ(testing::Read(path), "precious package");
      // A refused package is returned as the error and never logged as one.
      EXPECT_THAT(log->Messages("ERROR"), IsEmpty());
    }
  }
}

}  // namespace
}  // namespace dism
