/*
 * Exercises Service::RunInstall against a fake automation world built from JSON scenario text,
 * where faults and property values are injected per object and member. Load builds the world and a
 * Service around its automation. Run performs the install and checks that no reference or COM
 * initialisation is left over. Each test then inspects the outcome, the recorded INFO lines and
 * the world's call names. A table of faults pins each error text; a throwing automation wrapper
 * covers the recovery path; SplitInstallErrors is checked on its own.
 */
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/fakes/logger/recording_log.h"
#include "src/microsoft/wua/service.h"
#include "tests/fakes/ole/fake_world.h"

namespace wua {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Both ids appear in lower case in Scenario's text, as the exact id comparison needs; kMissingId
// is the default target.
constexpr char kMissingId[] = "22222222-2222-2222-2222-222222222222";
constexpr char kInstalledId[] = "11111111-1111-1111-1111-111111111111";

// One installed update and one missing one; `missing_extra` is spliced into
// the missing update, `top_extra` into the scenario.
std::string Scenario(const std::string& missing_extra = "", const std::string& top_extra = "") {
  // Another missing update precedes the target, so the id scan must pass over a non-matching
  // entry; the registered service id reappears in the SessionFails expectation.
  std::string text = R"({"registered_services": ["7971f918-a847-4430-9279-4a52d1efe18d"], "updates": [
      {"id": "11111111-1111-1111-1111-111111111111", "title": "Installed one", "installed": true},
      {"id": "33333333-3333-3333-3333-333333333333", "title": "Other missing one"},
      {"id": "22222222-2222-2222-2222-222222222222", "title": "Missing one")";
  // For example, Scenario(R"("eula_accepted": false)") closes the target with `, "eula_accepted":
  // false}]`.
  if (!missing_extra.empty()) text += ", " + missing_extra;
  text += "}]";
  // top_extra lands after the updates array, at the scenario's top level, where faults on other
  // objects go.
  if (!top_extra.empty()) text += ", " + top_extra;
  return text + "}";
}

// Lets the code under test reach the world, but fails unexpectedly where a
// buggy agent wrapper could: creating the collection throws. The objects it
// hands out belong to the inner automation.
class ThrowingAutomation final : public olewrapper::Automation {
 public:
  // Wraps a second automation from the same world, so references and COM initialisations are still
  // counted by that world.
  explicit ThrowingAutomation(std::unique_ptr<olewrapper::Automation> inner) : inner_(std::move(inner)) {}
  base::Error Initialize() override { return inner_->Initialize(); }
  void Uninitialize() override { inner_->Uninitialize(); }
  base::Result<olewrapper::Object> Create(std::string_view prog_id) override {
    // Throws instead of returning an error, so only RunInstall's catch can handle it; the message
    // reappears in stderr_text.
    if (prog_id == "Microsoft.Update.UpdateColl") throw std::runtime_error("collection factory broke");
    return inner_->Create(prog_id);
  }
  base::Result<olewrapper::Value> Invoke(olewrapper::RawDispatch object, olewrapper::CallKind kind,
                                         std::string_view name, const olewrapper::Arguments& args) override {
    return inner_->Invoke(object, kind, name, args);
  }
  uint32_t AddRef(olewrapper::RawDispatch object) override { return inner_->AddRef(object); }
  uint32_t Release(olewrapper::RawDispatch object) override { return inner_->Release(object); }

 private:
  std::unique_ptr<olewrapper::Automation> inner_;
};

class RunInstallTest : public ::testing::Test {
 protected:
  void Load(const std::string& scenario, bool throwing = false,
            std::chrono::milliseconds phase_interval = kPhaseLogInterval) {
    auto made = fakes::ole::FakeWorld::FromScenarioText(scenario);
    ASSERT_FALSE(made.error()) << made.error().Text() << "\n" << scenario;
    world_ = made.value();
    std::shared_ptr<olewrapper::Automation> automation(world_->NewAutomation());
    // The first automation is released here and replaced by the wrapper.
    if (throwing) automation = std::make_shared<ThrowingAutomation>(world_->NewAutomation());
    ServiceOptions options;
    options.automation = automation;
    options.logger = log_;
    options.phase_interval = phase_interval;
    service_ = std::make_shared<Service>(std::move(options));
  }
  InstallOutcome Run(const std::string& id = kMissingId) {
    // A fixed transaction id; the checks that follow run after every install, whether or not it
    // failed.
    InstallOutcome out = service_->RunInstall("tx-9", id);
    // Every reference and COM initialisation is given up on every path.
    EXPECT_EQ(world_->LiveReferences(), 0);
    EXPECT_EQ(world_->InitDepth(), 0);
    EXPECT_THAT(world_->Violations(), IsEmpty());
    return out;
  }
  // The calls of the install's last part, in order.
  std::vector<std::string> ActionCalls() {
    std::vector<std::string> out;
    for (const std::string& c : world_->CallNames()) {
      // Update.AcceptEula is listed so tests can see where licence acceptance falls between
      // download and install.
      if (c == "UpdateDownloader.Download" || c == "UpdateInstaller.Install" || c == "Update.AcceptEula") {
        out.push_back(c);
      }
    }
    return out;
  }

  std::shared_ptr<fakes::ole::FakeWorld> world_;
  std::shared_ptr<Service> service_;
  std::shared_ptr<fakes::RecordingLog> log_ = std::make_shared<fakes::RecordingLog>();
};

TEST_F(RunInstallTest, SuccessLogsDownloadThenInstall) {
  Load(Scenario());
  const InstallOutcome out = Run();
  EXPECT_FALSE(out.error) << out.error.Text();
  EXPECT_EQ(out.stdout_text, "");
  EXPECT_EQ(out.stderr_text, "");
  // Each phase of the agent's work logs its start and its end.
  const std::string update = std::string(" update ") + kMissingId;
  // Lines that end in an elapsed time are matched only by prefix, since the time varies from run
  // to run.
  EXPECT_THAT(log_->Messages("INFO"),
              ElementsAre("started searching for updates", StartsWith("finished searching for updates after "),
                          "started downloading" + update, StartsWith("finished downloading" + update + " after "),
                          "download exit code: 0", "started installing" + update,
                          StartsWith("finished installing" + update + " after "), "Install exit code: 0"));
  // No AcceptEula call: in the default scenario the licence needs no acceptance.
  EXPECT_THAT(ActionCalls(), ElementsAre("UpdateDownloader.Download", "UpdateInstaller.Install"));
  const auto names = world_->CallNames();
  // Add is checked only for presence, since it is not one of the calls ActionCalls keeps.
  EXPECT_NE(std::find(names.begin(), names.end(), "UpdateCollection.Add"), names.end());
}

// A download that takes a while, with the simulator's delay: the phase is
// logged while it goes on, every interval, and not after it.
TEST_F(RunInstallTest, SlowDownloadIsLoggedWhileItGoesOn) {
  // A 0.3 s block with a 60 ms interval can give up to five still-running lines, but timing
  // varies, so only four lines in all (start, two still, finish) are required.
  Load(Scenario("", R"("faults": [{"object": "UpdateDownloader", "member": "Download", "block_seconds": 0.3}])"),
       false, std::chrono::milliseconds(60));
  const InstallOutcome out = Run();
  EXPECT_FALSE(out.error) << out.error.Text();
  std::vector<std::string> download;
  for (const std::string& line : log_->Messages("INFO")) {
    if (line.find("downloading update ") != std::string::npos) download.push_back(line);
  }
  const std::string update = std::string("downloading update ") + kMissingId;
  ASSERT_GE(download.size(), 4u);
  EXPECT_EQ(download.front(), "started " + update);
  for (size_t i = 1; i + 1 < download.size(); ++i) {
    // The i-th still line reports 60*i ms, for example 120 ms for i = 2.
    EXPECT_EQ(download[i], "still " + update + " after " + std::to_string(60 * i) + " ms");
  }
  EXPECT_THAT(download.back(), StartsWith("finished " + update + " after "));
}

TEST_F(RunInstallTest, LicenceAcceptedAfterDownloadBeforeInstall) {
  Load(Scenario(R"("eula_accepted": false)"));
  const InstallOutcome out = Run();
  EXPECT_FALSE(out.error) << out.error.Text();
  EXPECT_THAT(ActionCalls(), ElementsAre("UpdateDownloader.Download", "Update.AcceptEula", "UpdateInstaller.Install"));
}

TEST_F(RunInstallTest, FailureTexts) {
  struct Case {
    std::string name, missing_extra, top_extra, want;
    bool prefix = false;
  };
  // Cases with prefix set end in text from the fake world, so only their start is pinned.
  const std::vector<Case> cases = {
      {"DownloadHResult", R"("download": {"hresult": "0x80240022", "result_code": 4})", "",
       "OS_PATCHING_DOWNLOAD_ERROR: error executing download: Download Failed with HResult: 2149842978"},
      {"InstallHResult", R"("install": {"hresult": "0x80240023", "result_code": 4})", "",
       "OS_PATCHING_INSTALL_ERROR: error executing install: Install Failed with HResult: 2149842979"},
      // A failed or aborted installation without an HResult is still a failure.
      {"InstallResultFailed", R"("install": {"hresult": 0, "result_code": 4})", "",
       "OS_PATCHING_INSTALL_ERROR: error executing install: Install Failed with ResultCode: 4"},
      {"InstallResultAborted", R"("install": {"hresult": 0, "result_code": 5})", "",
       "OS_PATCHING_INSTALL_ERROR: error executing install: Install Failed with ResultCode: 5"},
      {"EulaEmpty", R"("properties": {"EulaAccepted": {"type": "EMPTY", "value": null}})", "",
       "OS_PATCHING_INSTALL_ERROR: error accepting EULA: failed to get property EulaAccepted value. Value: nil"},
      {"EulaWrongKind", R"("properties": {"EulaAccepted": {"type": "I2", "value": 5}})", "",
       "OS_PATCHING_INSTALL_ERROR: error accepting EULA: failed to parse property EulaAccepted. Value: 5"},
      {"IdUnreadable", R"("faults": [{"member": "Identity", "hresult": "0x80004005"}])", "",
       "OS_PATCHING_DOWNLOAD_ERROR: failed to get update from collection: failed to get Update ID. Error: failed to "
       "get raw identity. Error: ",
       true},
      {"SearchFails", "",
       R"("faults": [{"object": "UpdateSearcher", "member": "Search", "excepinfo": {"description": "no network"}}])",
       "OS_PATCHING_DOWNLOAD_ERROR: failed to search for update: error calling method Search on IUpdateSearcher: ",
       true},
      {"AddFails", "", R"("faults": [{"object": "UpdateCollection", "member": "Add", "hresult": "0x80070005"}])",
       "OS_PATCHING_DOWNLOAD_ERROR: error appending update to collection: ", true},
      {"SessionFails", "",
       R"("faults": [{"object": "UpdateServiceManager", "member": "AddService2", "hresult": "0x80070005"}])",
       "download failed: error calling method CreateSession: serviceManager.CallMethod(AddService2, "
       "7971f918-a847-4430-9279-4a52d1efe18d, 7): ",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh log for each case, so the last check sees only this case's lines.
    log_ = std::make_shared<fakes::RecordingLog>();
    Load(Scenario(c.missing_extra, c.top_extra));
    const InstallOutcome out = Run();
    ASSERT_TRUE(out.error);
    if (c.prefix) {
      EXPECT_THAT(out.error.Text(), StartsWith(c.want));
    } else {
      EXPECT_EQ(out.error.Text(), c.want);
    }
    EXPECT_EQ(out.stdout_text, "");
    EXPECT_EQ(out.stderr_text, "");
    // No failing case may reach the install's success line.
    EXPECT_THAT(log_->Messages("INFO"), ::testing::Not(::testing::Contains("Install exit code: 0")));
  }
}

// Asks for the installed id, an id that is not in the scenario, and the upper-case form of the
// renamed missing id; all three must miss.
TEST_F(RunInstallTest, IdsNotAmongTheMissing) {
  // An installed update, and a missing one asked for in upper case.
  for (const std::string& id : {std::string(kInstalledId), std::string("22222222-2222-2222-2222-22222222222A"),
                               std::string("AAAAAAAA-2222-2222-2222-222222222222")}) {
    // Both Scenario() calls give the same text, so the found offset is valid; 36 is the length of
    // a UUID's text form.
    Load(Scenario().replace(Scenario().find(kMissingId), 36, "aaaaaaaa-2222-2222-2222-222222222222"));
    const InstallOutcome out = Run(id);
    EXPECT_EQ(out.error.Text(),
              "OS_PATCHING_DOWNLOAD_ERROR: failed to get update from collection: failed to find missing update with "
              "id: " + id + ". Error: got 0 count patches as search result");
    EXPECT_THAT(ActionCalls(), IsEmpty());
  }
}

TEST_F(RunInstallTest, UnexpectedFailureIsRecoveredAfterCleanUp) {
  // The throw comes after the session and the update were acquired, so Run's reference check shows
  // the unwinding released them.
  Load(Scenario(), /*throwing=*/true);
  const InstallOutcome out = Run();
  EXPECT_EQ(out.error.Text(), "recovered from panic");
  EXPECT_EQ(out.stdout_text, "");
  // The trail lists the innermost step first, then its callers.
  EXPECT_THAT(out.stderr_text, StartsWith("panic: collection factory broke\nin wua.downloadAndInstallUpdate\n"));
  EXPECT_THAT(out.stderr_text, HasSubstr("called from wua.Service.RunInstall"));
}

TEST(SplitInstallErrorsTest, SplitsByCode) {
  struct Case {
    std::string text, download, stderr_text;
  };
  const std::vector<Case> cases = {
      {"", "", ""},
      {"OS_PATCHING_DOWNLOAD_ERROR: error executing download: x", "OS_PATCHING_DOWNLOAD_ERROR: error executing download: x",
       ""},
      {"OS_PATCHING_INSTALL_ERROR: error executing install: y", "", "OS_PATCHING_INSTALL_ERROR: error executing install: y"},
      {"recovered from panic", "", "recovered from panic"},
      {"OS_PATCHING_DOWNLOAD_ERROR and OS_PATCHING_INSTALL_ERROR", "OS_PATCHING_DOWNLOAD_ERROR and OS_PATCHING_INSTALL_ERROR",
       "OS_PATCHING_DOWNLOAD_ERROR and OS_PATCHING_INSTALL_ERROR"},
  };
  for (const Case& c : cases) {
    const auto [download, stderr_text] = SplitInstallErrors(c.text);
    EXPECT_EQ(download, c.download) << c.text;
    EXPECT_EQ(stderr_text, c.stderr_text) << c.text;
  }
}

}  // namespace
}  // namespace wua
