/*
 * Drives WindowsUpdatesHandler against a fake registry and a recording log. It checks the values
 * written, the journal of registry calls, and the exact log lines. Run builds a fresh worker on
 * each call from the current fake_, so a test can replace fake_ before calling it, and it checks
 * that every opened key was closed. Dword reads a value back, returning 99 when the value is
 * absent, so a missing write cannot pass as 0 or 1.
 */
#include "src/disable/windows_updates_handler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/base/format.h"
#include "common/base/system_error.h"
#include "tests/fakes/logger/recording_log.h"
#include "tests/fakes/registry/fake_registry.h"

namespace disable {
namespace {

using ::testing::ElementsAre;

// Spelled out here rather than taken from the header, so a changed header constant makes these
// tests fail.
constexpr char kAU[] = "SOFTWARE\\\\Policies\\\\Microsoft\\\\Windows\\\\WindowsUpdate\\\\AU";
constexpr char kWU[] = "SOFTWARE\\\\Policies\\\\Microsoft\\\\Windows\\\\WindowsUpdate";

class WindowsUpdatesHandlerTest : public ::testing::Test {
 protected:
  void Run(bool auto_updates, bool check_updates) {
    WindowsUpdatesHandler worker(log_, std::make_shared<WindowsRegistry>(fake_));
    worker.Handle("tx", {auto_updates, check_updates});
    // The worker never calls CloseKey; keys close when they leave scope, and this count proves
    // that happened.
    EXPECT_EQ(fake_->OpenKeys(), 0) << "every opened key is closed";
  }
  uint32_t Dword(const char* path, const char* name) {
    const fakes::RegistryValue* v = fake_->Value(path, name);
    // 99 is neither 0 nor 1, so a value that was never written fails the equality checks.
    return v ? std::get<uint32_t>(*v) : 99;
  }

  std::shared_ptr<fakes::FakeRegistry> fake_ = std::make_shared<fakes::FakeRegistry>();
  std::shared_ptr<fakes::RecordingLog> log_ = std::make_shared<fakes::RecordingLog>();
};

TEST_F(WindowsUpdatesHandlerTest, ValueIsOneMinusFlagForEveryCombination) {
  for (bool a : {false, true}) {
    for (bool c : {false, true}) {
      // A fresh fake for each of the four combinations. The preset 7s make both keys exist, so the
      // open-and-write path runs and must overwrite them.
      fake_ = std::make_shared<fakes::FakeRegistry>();
      fake_->SetValue(kAU, "NoAutoUpdate", uint32_t{7});
      fake_->SetValue(kWU, "SetDisableUXWUAccess", uint32_t{7});
      Run(a, c);
      // For example, a=false gives 1 and c=true gives 0.
      EXPECT_EQ(Dword(kAU, "NoAutoUpdate"), a ? 0u : 1u);
      EXPECT_EQ(Dword(kWU, "SetDisableUXWUAccess"), c ? 0u : 1u);
    }
  }
}

TEST_F(WindowsUpdatesHandlerTest, ExistingKeysAreOpenedAndWrittenWithTheirPathsLogged) {
  fake_->AddKey(kAU);
  fake_->AddKey(kWU);
  Run(true, false);
  // Each key is opened with 0x3, written and closed before the next key is touched, auto-update
  // key first.
  EXPECT_THAT(fake_->Journal(),
              ElementsAre(std::string("open ") + kAU + " 0x3", std::string("set ") + kAU + " NoAutoUpdate",
                          std::string("close ") + kAU, std::string("open ") + kWU + " 0x3",
                          std::string("set ") + kWU + " SetDisableUXWUAccess", std::string("close ") + kWU));
  // Per key: the handling line, the attempt, then the result line carrying the path with its
  // doubled separators.
  EXPECT_THAT(log_->Messages("DEBUG"),
              ElementsAre("Handling auto updates: true for windows", "Attempting to set value: 0 for key: NoAutoUpdate",
                          std::string("New key: NoAutoUpdate set with value: 0 at path: ") + kAU + ".",
                          "Handling check updates: false for windows",
                          "Attempting to set value: 1 for key: SetDisableUXWUAccess",
                          std::string("New key: SetDisableUXWUAccess set with value: 1 at path: ") + kWU + "."));
  EXPECT_THAT(log_->Messages("INFO"),
              ElementsAre("successfully performed win auto updates: true, check updates: false"));
  EXPECT_TRUE(log_->Messages("ERROR").empty());
}

TEST_F(WindowsUpdatesHandlerTest, MissingKeysAreCreatedThenWritten) {
  // No keys exist, so each open fails and the create path runs with 0xF003F before the write.
  Run(false, true);
  EXPECT_EQ(Dword(kAU, "NoAutoUpdate"), 1u);
  EXPECT_EQ(Dword(kWU, "SetDisableUXWUAccess"), 0u);
  EXPECT_THAT(fake_->Journal(),
              ElementsAre(std::string("open ") + kAU + " 0x3", std::string("create ") + kAU + " 0xF003F",
                          std::string("set ") + kAU + " NoAutoUpdate", std::string("close ") + kAU,
                          std::string("open ") + kWU + " 0x3", std::string("create ") + kWU + " 0xF003F",
                          std::string("set ") + kWU + " SetDisableUXWUAccess", std::string("close ") + kWU));
  const auto debug = log_->Messages("DEBUG");
  // 8 is four lines per key: handling, create attempt, set attempt and the new-key line.
  ASSERT_EQ(debug.size(), 8u);
  EXPECT_EQ(debug[1], std::string("Attempting to create new registry key at path: ") + kAU);
  EXPECT_EQ(debug[2], "Attempting to set value: 1 for key: NoAutoUpdate");
  EXPECT_EQ(debug[3], std::string("New key: NoAutoUpdate set with value: 1 at path: ") + kAU + ".");
}

TEST_F(WindowsUpdatesHandlerTest, FirstWriteFailsSecondStillAttempted) {
  fake_->AddKey(kAU);
  // The write to the existing AU key fails with code 5; the WindowsUpdate key is absent and is
  // created.
  fake_->FailWrite(kAU, 5);
  Run(true, true);
  EXPECT_EQ(Dword(kWU, "SetDisableUXWUAccess"), 0u);
  const std::string denied = base::NewSystemError(5).Text();
  // The write error on the open path is passed through unwrapped, so the line ends with the bare
  // system error text.
  EXPECT_THAT(log_->Messages("ERROR"),
              ElementsAre("WinAutoUpdatesAPIError failed to perform win auto updates: true (NoAutoUpdate): " + denied));
  // One failure is enough to suppress the success line.
  EXPECT_TRUE(log_->Messages("INFO").empty());
}

TEST_F(WindowsUpdatesHandlerTest, BothFailTwoErrorLinesNoSuccessLine) {
  // The policy keys cannot be opened and not created either.
  fake_->FailCreate(kAU, 5);
  fake_->FailCreate(kWU, 5);
  Run(false, false);
  const std::string denied = base::NewSystemError(5).Text();
  // Create errors are wrapped twice: first by WindowsRegistry::CreateKey, then by the handler with
  // the path.
  EXPECT_THAT(
      log_->Messages("ERROR"),
      ElementsAre(std::string("WinAutoUpdatesAPIError failed to perform win auto updates: false (NoAutoUpdate): "
                              "unable to create new registry key at path: ") +
                      kAU + ", err: unable to create new registry key: " + denied,
                  std::string("WinAutoUpdatesAPIError failed to perform win check updates: false "
                              "(SetDisableUXWUAccess): unable to create new registry key at path: ") +
                      kWU + ", err: unable to create new registry key: " + denied));
  EXPECT_TRUE(log_->Messages("INFO").empty());
}

TEST_F(WindowsUpdatesHandlerTest, NewKeyWriteFailureNamesValueAndKey) {
  // kWU does not exist, so it is created, and the failed write on the new key gets the handler's
  // value-and-name wrapping.
  fake_->FailWrite(kWU, 5);
  Run(true, true);
  const std::string denied = base::NewSystemError(5).Text();
  EXPECT_THAT(log_->Messages("ERROR"),
              ElementsAre("WinAutoUpdatesAPIError failed to perform win check updates: true (SetDisableUXWUAccess): "
                          "unable to set registry value: 0 for key: SetDisableUXWUAccess, err: " + denied));
}

TEST_F(WindowsUpdatesHandlerTest, KeyThatExistsOnCreateIsLeftUnwritten) {
  // Opening is refused, but the key is there: creation opens it and nothing is written.
  fake_->SetValue(kAU, "NoAutoUpdate", uint32_t{7});
  fake_->FailOpen(kAU, 5);
  fake_->AddKey(kWU);
  Run(true, true);
  // The 7 survives because the create path skips writing into a key that already existed.
  EXPECT_EQ(Dword(kAU, "NoAutoUpdate"), 7u);
  const auto debug = log_->Messages("DEBUG");
  EXPECT_NE(std::find(debug.begin(), debug.end(), "Key already exists. Doing nothing."), debug.end());
  // That branch returns success, so the info line is still logged.
  EXPECT_THAT(log_->Messages("INFO"), ElementsAre("successfully performed win auto updates: true, check updates: true"));
  // No set was issued on the AU key at all.
  for (const std::string& line : fake_->Journal()) EXPECT_NE(line, std::string("set ") + kAU + " NoAutoUpdate");
}

}  // namespace
}  // namespace disable
