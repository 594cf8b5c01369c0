/*
 * Drives Service::RunAssessment against a fake COM world built from JSON scenario text. Scenario
 * assembles one installed update, one missing update and one history entry, with splice points for
 * extra update keys, for top-level keys such as faults, and for replacement history. Each test
 * loads a scenario, runs under transaction tx-7, and checks the returned lists and the recording
 * log by level. ExpectClean then confirms that the fake world ended with no live references, no
 * open COM initialisation and no recorded violations. A table of faults closes the file and fails
 * each member the assessment touches, in three ways.
 */
#include <algorithm>
#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/fakes/logger/recording_log.h"
#include "src/microsoft/olewrapper/variant_date.h"
#include "src/microsoft/wua/mapping.h"
#include "src/microsoft/wua/service.h"
#include "tests/fakes/ole/fake_world.h"

namespace wua {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// The installed update's id in Scenario, which the default history entry also names.
constexpr char kInstalledId[] = "11111111-1111-1111-1111-111111111111";

// One installed and one missing update, well formed, and one successful
// history entry; `update_extra` is spliced into the installed update.
std::string Scenario(const std::string& update_extra = "", const std::string& top_extra = "",
                     const std::string& history = "") {
  // The object is left open so that update_extra can add keys before the closing brace, or
  // override them, since later keys win in the scenario reader.
  std::string installed = R"({"id": "11111111-1111-1111-1111-111111111111", "title": "Installed one",
    "installed": true, "kb": ["5034441", "5034442"], "bulletins": ["MS24-001"], "severity": "Critical",
    "categories": [{"id": "0fa1201d-4330-4fa8-8ae9-b877473b6441", "name": "Security Updates",
                    "type": "UpdateClassification"}],
    "last_deployment_change": "2024-01-09T18:00:00Z", "reboot_behavior": 1)";
  if (!update_extra.empty()) installed += ", " + update_extra;
  installed += "}";
  // The registered service and the missing update open the text. The missing update has only an
  // id, a title and one classification, yet it still maps, as UnmappableUpdatesAreLeftOut shows.
  std::string text = R"({"registered_services": ["7971f918-a847-4430-9279-4a52d1efe18d"], "updates": [)" +
                     installed + R"(, {"id": "22222222-2222-2222-2222-222222222222", "title": "Missing one",
      "categories": [{"id": "e6cf1350-c01b-414d-a61f-263d14d133b4", "name": "Critical Updates",
                      "type": "UpdateClassification"}]}], "history": [)";
  // A nonempty history replaces the default entry wholesale and may hold several comma-separated
  // entries.
  text += history.empty() ? R"({"update_id": "11111111-1111-1111-1111-111111111111", "title": "Installed one",
      "date": "2024-01-09T18:00:00Z", "result_code": 2, "client_application_id": "UpdateOrchestrator"})"
                          : history;
  text += "]";
  // Extra top-level keys, used for faults, follow the history array.
  if (!top_extra.empty()) text += ", " + top_extra;
  return text + "}";
}

class WuaTest : public ::testing::Test {
 protected:
  // Rebuilds the world and the service, and stops with the error and the text if the scenario
  // fails to parse. log_ is read here, so a test swaps in a fresh log before calling Load.
  void Load(const std::string& scenario, DateConverter to_date = olewrapper::GetVariantDate) {
    auto made = fakes::ole::FakeWorld::FromScenarioText(scenario);
    ASSERT_FALSE(made.error()) << made.error().Text() << "\n" << scenario;
    world_ = made.value();
    ServiceOptions options;
    // The automation comes from this world, so calls through it are recorded and checked by
    // ExpectClean.
    options.automation = std::shared_ptr<olewrapper::Automation>(world_->NewAutomation());
    options.logger = log_;
    options.to_date = std::move(to_date);
    service_ = std::make_shared<Service>(std::move(options));
  }
  base::Result<patching::PatchDetails> Run() { return service_->RunAssessment("tx-7"); }
  // Leaked references, an unbalanced COM initialisation or any recorded violation in the fake each
  // fail the test.
  void ExpectClean() {
    EXPECT_EQ(world_->LiveReferences(), 0);
    EXPECT_EQ(world_->InitDepth(), 0);
    EXPECT_THAT(world_->Violations(), IsEmpty());
  }
  // The installed update's record after a successful run; fails the test otherwise.
  patching::AssessmentPatchDetails Installed() {
    const auto details = Run();
    EXPECT_TRUE(details.ok()) << details.error().Text();
    // On any failure, the empty record returned makes the caller's field checks fail as well,
    // beside the added failure.
    if (!details.ok() || details->InstalledPatches->size() != 1) {
      ADD_FAILURE() << "installed update left out";
      return {};
    }
    return details->InstalledPatches->front();
  }

  std::shared_ptr<fakes::ole::FakeWorld> world_;
  std::shared_ptr<Service> service_;
  std::shared_ptr<fakes::RecordingLog> log_ = std::make_shared<fakes::RecordingLog>();
};

// The first KB id and the first bulletin id are taken, reboot behavior 1 reads Always Requires
// Reboot, and PatchInstalledBy stays empty for searched updates.
TEST_F(WuaTest, MapsAWellFormedUpdate) {
  Load(Scenario());
  patching::AssessmentPatchDetails p = Installed();
  EXPECT_EQ(p.UpdateID.ToString(), kInstalledId);
  EXPECT_EQ(p.KBArticleID, "5034441");
  EXPECT_EQ(p.Title, "Installed one");
  EXPECT_EQ(p.Classification.ID.ToString(), "0fa1201d-4330-4fa8-8ae9-b877473b6441");
  EXPECT_EQ(p.Classification.Name, "Security Updates");
  EXPECT_EQ(p.RebootBehavior.ID, 1);
  EXPECT_EQ(p.RebootBehavior.Name, "Always Requires Reboot");
  EXPECT_EQ(p.LastModifiedDate.FormatRfc3339Nano(), "2024-01-09T18:00:00Z");
  EXPECT_EQ(p.MsrcNumber, "MS24-001");
  EXPECT_EQ(p.MsrcSeverity, "Critical");
  EXPECT_FALSE(p.BrowseOnly);
  EXPECT_FALSE(p.PendingReboot);
  EXPECT_EQ(p.PatchInstalledBy, "");
  // The debug lines show that the installed search (filter 1) runs before the missing one (filter
  // 0), and that each finds one update.
  EXPECT_EQ(log_->Messages("DEBUG"), (std::vector<std::string>{"total patches identified for filter value 1 : 1",
                                                                "total patches identified for filter value 0 : 1"}));
  ExpectClean();
}

// Fields of the installed update for scenario changes that are easy to map wrongly.
struct FieldCase {
  const char* name;
  const char* update_extra;
  // Turns the installed record into the one string compared with expected.
  std::function<std::string(const patching::AssessmentPatchDetails&)> field;
  const char* expected;
};

// Among several UpdateClassification categories the last one wins and Product ones are skipped.
// The type is compared with case, so a lower-case type does not count. Reboot behaviors 0 and 2
// get their names, and an unreadable one gives id 0 and an empty name. An empty or non-text
// severity reads Unspecified, and empty KB or bulletin lists give empty text. Only the first
// bulletin is kept, and a non-text title reads empty.
TEST_F(WuaTest, FieldRules) {
  const FieldCase cases[] = {
      {"last classification wins",
       R"("categories": [{"id": "0fa1201d-4330-4fa8-8ae9-b877473b6441", "name": "Security Updates", "type": "UpdateClassification"},
                         {"id": "a3c2375d-0c8a-42f9-bce0-28333e198407", "name": "Windows 10", "type": "Product"},
                         {"id": "e6cf1350-c01b-414d-a61f-263d14d133b4", "name": "Critical Updates", "type": "UpdateClassification"}])",
       [](const auto& p) { return p.Classification.ID.ToString() + " " + p.Classification.Name; },
       "e6cf1350-c01b-414d-a61f-263d14d133b4 Critical Updates"},
      {"type compared with case",
       R"("categories": [{"id": "0fa1201d-4330-4fa8-8ae9-b877473b6441", "name": "Security Updates", "type": "UpdateClassification"},
                         {"id": "e6cf1350-c01b-414d-a61f-263d14d133b4", "name": "Critical Updates", "type": "updateclassification"}])",
       [](const auto& p) { return p.Classification.Name; }, "Security Updates"},
      {"reboot 0", R"("reboot_behavior": 0)", [](const auto& p) { return std::to_string(p.RebootBehavior.ID) + p.RebootBehavior.Name; }, "0Never Reboots"},
      {"reboot 2", R"("reboot_behavior": 2)", [](const auto& p) { return std::to_string(p.RebootBehavior.ID) + p.RebootBehavior.Name; }, "2Can Request Reboot"},
      {"reboot unreadable", R"("faults": [{"member": "InstallationBehavior", "hresult": "0x80004005"}])",
       [](const auto& p) { return std::to_string(p.RebootBehavior.ID) + p.RebootBehavior.Name; }, "0"},
      {"severity empty", R"("severity": "")", [](const auto& p) { return p.MsrcSeverity; }, "Unspecified"},
      {"severity not text", R"("properties": {"MsrcSeverity": {"type": "I4", "value": 3}})",
       [](const auto& p) { return p.MsrcSeverity; }, "Unspecified"},
      {"no kb", R"("kb": [])", [](const auto& p) { return p.KBArticleID; }, ""},
      {"no bulletin", R"("bulletins": [])", [](const auto& p) { return p.MsrcNumber; }, ""},
      {"second bulletin ignored", R"("bulletins": ["MS24-002", "MS24-003"])", [](const auto& p) { return p.MsrcNumber; }, "MS24-002"},
      {"browse only", R"("browse_only": true)", [](const auto& p) { return std::string(p.BrowseOnly ? "true" : "false"); }, "true"},
      {"title not text", R"("properties": {"Title": {"type": "I2", "value": 5}})", [](const auto& p) { return p.Title; }, ""},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh log for each case, set before Load so the new service writes to it.
    log_ = std::make_shared<fakes::RecordingLog>();
    Load(Scenario(c.update_extra));
    EXPECT_EQ(c.field(Installed()), c.expected);
    ExpectClean();
  }
  // A reboot behaviour of another integer kind counts as 0.
  Load(Scenario(R"("reboot_behavior": 2)", R"("faults": [{"object": "InstallationBehavior", "member": "RebootBehavior",
                                                          "value": {"type": "I2", "value": 2}}])"));
  EXPECT_EQ(Installed().RebootBehavior.Name, "Never Reboots");
  // The unreadable reboot behaviour is a warning naming the update.
  Load(Scenario(R"("faults": [{"member": "InstallationBehavior", "hresult": "0x80004005"}])"));
  Installed();
  // Exactly one warning, joining the fetch error with the update's title and first KB id.
  ASSERT_EQ(log_->Messages("WARN").size(), 1u);
  EXPECT_THAT(log_->Messages("WARN")[0], StartsWith("failed to get installation behavior. Error: "));
  EXPECT_THAT(log_->Messages("WARN")[0],
              HasSubstr(" while getting reboot behavior for patch, title: Installed one, kbarticleID: 5034441"));
}

// Updates that cannot be mapped are left out with an error line; the other
// update stays.
TEST_F(WuaTest, UnmappableUpdatesAreLeftOut) {
  // Each pair is a change to the installed update and the text its error line must start with
  // after the WUA_SERVICE_ERROR prefix. A category list with no classification, or whose last
  // classification has an empty name, leaves the update without one. An empty or I4 BrowseOnly
  // cannot be read as a boolean, a failure of a listed member stops the mapping, and a malformed
  // id fails UUID parsing on its length.
  const std::pair<const char*, const char*> cases[] = {
      {R"("categories": [{"id": "a3c2375d-0c8a-42f9-bce0-28333e198407", "name": "Windows 10", "type": "Product"}])",
       "failed mapping update: update does not contain classification"},
      {R"("categories": [{"id": "0fa1201d-4330-4fa8-8ae9-b877473b6441", "name": "Security Updates", "type": "UpdateClassification"},
                         {"id": "e6cf1350-c01b-414d-a61f-263d14d133b4", "name": "", "type": "UpdateClassification"}])",
       "failed mapping update: update does not contain classification"},
      {R"("properties": {"BrowseOnly": {"type": "EMPTY"}})", "failed mapping update: failed to parse update BrowseOnly. Value: nil"},
      {R"("properties": {"BrowseOnly": {"type": "I4", "value": 1}})", "failed mapping update: failed to parse update BrowseOnly. Value: 1"},
      {R"("faults": [{"member": "Title", "hresult": "0x80004005"}])", "failed mapping update: failed to get update title. Error: "},
      {R"("faults": [{"member": "KBArticleIDs", "hresult": "0x80004005"}])", "failed mapping update: failed to get raw KBArticleIDs. Error: "},
      {R"("faults": [{"member": "SecurityBulletinIDs", "hresult": "0x80004005"}])", "failed mapping update: failed to get raw SecurityBulletinIDs. Error: "},
      {R"("faults": [{"member": "MsrcSeverity", "hresult": "0x80004005"}])", "failed mapping update: failed to get severity. Error: "},
      {R"("faults": [{"member": "BrowseOnly", "hresult": "0x80004005"}])", "failed mapping update: failed to get update BrowseOnly. Error: "},
      {R"("faults": [{"member": "Identity", "hresult": "0x80004005"}])", "failed mapping update: failed to get raw identity. Error: "},
      {R"("faults": [{"member": "Categories", "hresult": "0x80004005"}])", "failed mapping update: failed to get raw categories. Error: "},
      {R"("id": "not-a-uuid")", "failed mapping update: failed to parse Update ID. Error: invalid UUID length: 10"},
  };
  for (const auto& [extra, line] : cases) {
    SCOPED_TRACE(extra);
    log_ = std::make_shared<fakes::RecordingLog>();
    Load(Scenario(extra));
    auto details_result = Run();
    ASSERT_TRUE(details_result.ok()) << details_result.error().Text();
    auto details = std::move(details_result).value();
    // The installed update is dropped, while the untouched missing one still maps and the run
    // itself succeeds.
    EXPECT_THAT(*details.InstalledPatches, IsEmpty());
    ASSERT_EQ(details.MissingPatches->size(), 1u);
    // Exactly one error line for the dropped update.
    ASSERT_EQ(log_->Messages("ERROR").size(), 1u);
    EXPECT_THAT(log_->Messages("ERROR")[0], StartsWith(std::string("WUA_SERVICE_ERROR ") + line));
    ExpectClean();
  }
}

// A converter that always fails drops the installed update, and the same converter governs the
// history entry's date.
TEST_F(WuaTest, DateConversionFailureIsWrappedThroughTheConverter) {
  Load(Scenario(), [](uint64_t) -> base::Result<base::Time> {
    return base::NewError("Could not convert to time, passing current time.");
  });
  auto details_result = Run();
  ASSERT_TRUE(details_result.ok()) << details_result.error().Text();
  auto details = std::move(details_result).value();
  EXPECT_THAT(*details.InstalledPatches, IsEmpty());
  // The history entry is left out too, without a line of its own.
  EXPECT_THAT(*details.HistoricalPatches, IsEmpty());
  // The error lines carry the converter's own text after the fixed prefix, and no line names the
  // history entry.
  EXPECT_THAT(log_->Messages("ERROR"),
              ElementsAre("WUA_SERVICE_ERROR failed mapping update: failed to get last modified date. Error: "
                          "Could not convert to time, passing current time.",
                          "WUA_SERVICE_ERROR failed mapping update: failed to get last modified date. Error: "
                          "Could not convert to time, passing current time."));
  ExpectClean();
}

struct HistoryCase {
  // A text spliced into the default history entry, and the PatchInstalledBy that the kept entry
  // must have.
  const char* entry_extra;
  const char* installed_by;  // null: left out
};

// Titles matching Security Intelligence Update are left out whatever their case, while the
// hyphenated spelling is kept. Client ids that mention Defender in any case are left out. A client
// id with a colon is cut to its text after the first colon, trimmed, and only that part is checked
// for Defender; without a colon the id stays untrimmed. Only result code 2 survives, a ResultCode
// of type I2 does not, and an unreadable identity drops the entry silently.
TEST_F(WuaTest, HistoryFilters) {
  const HistoryCase cases[] = {
      {R"j("title": "Security intelligence update for an antivirus (Version 1.2.3)")j", nullptr},
      {R"("title": "SECURITY INTELLIGENCE UPDATE")", nullptr},
      {R"("title": "\u017fecurity Intelligence Update")", nullptr},
      {R"("title": "Security-Intelligence Update", "client_application_id": "x")", "x"},
      {R"("title": "Security Intelligence Update", "result_code": 4)", nullptr},
      {R"("client_application_id": "Antivirus DEFENDER service")", nullptr},
      {R"("client_application_id": "Patch Tool")", "Patch Tool"},
      {R"("client_application_id": "Agent: Patcher 2 ")", "Patcher 2"},
      {R"("client_application_id": " Patcher 2 ")", " Patcher 2 "},
      {R"("client_application_id": "a:b:c")", "b:c"},
      {R"("client_application_id": "Defender: Tool")", "Tool"},
      {R"("client_application_id": "Tool: Windows Defender")", nullptr},
      {R"("result_code": 3)", nullptr},
      {R"("result_code": 4)", nullptr},
      {R"("result_code": 5)", nullptr},
      {R"("properties": {"ResultCode": {"type": "I2", "value": 2}})", nullptr},
      {R"("faults": [{"member": "UpdateIdentity", "hresult": "0x80004005"}])", nullptr},
  };
  for (const HistoryCase& c : cases) {
    SCOPED_TRACE(c.entry_extra);
    log_ = std::make_shared<fakes::RecordingLog>();
    std::string entry = std::string(R"({"update_id": "11111111-1111-1111-1111-111111111111", "title": "Installed one",
        "date": "2024-01-09T18:00:00Z", "result_code": 2, "client_application_id": "UpdateOrchestrator", )") +
                        c.entry_extra + "}";
    // Later keys win in the scenario reader, so the case's keys replace the defaults.
    Load(Scenario("", "", entry));
    auto details_result = Run();
    ASSERT_TRUE(details_result.ok()) << details_result.error().Text();
    auto details = std::move(details_result).value();
    if (c.installed_by == nullptr) {
      // A left-out entry leaves the history empty, since the scenario holds only this one.
      EXPECT_THAT(*details.HistoricalPatches, IsEmpty());
    } else {
      ASSERT_EQ(details.HistoricalPatches->size(), 1u);
      EXPECT_EQ(details.HistoricalPatches->front().PatchInstalledBy, c.installed_by);
    }
    // No filtered entry produces an error line.
    EXPECT_THAT(log_->Messages("ERROR"), IsEmpty());
    ExpectClean();
  }
}

// Of three entries, the failed one (result 4) is dropped and the two others keep their given
// order, though their dates run backwards. The kept entry's id and date come through unchanged.
TEST_F(WuaTest, HistoryKeepsEveryEntryInOrder) {
  Load(Scenario("", "", R"(
    {"update_id": "11111111-1111-1111-1111-111111111111", "title": "second", "date": "2024-01-05T00:00:00Z", "client_application_id": "A"},
    {"update_id": "22222222-2222-2222-2222-222222222222", "title": "failed", "result_code": 4},
    {"update_id": "11111111-1111-1111-1111-111111111111", "title": "first", "date": "2024-01-02T10:20:30Z", "client_application_id": "B"})"));
  auto details_result = Run();
  ASSERT_TRUE(details_result.ok()) << details_result.error().Text();
  auto details = std::move(details_result).value();
  ASSERT_EQ(details.HistoricalPatches->size(), 2u);
  EXPECT_EQ((*details.HistoricalPatches)[0].Title, "second");
  EXPECT_EQ((*details.HistoricalPatches)[1].Title, "first");
  EXPECT_EQ((*details.HistoricalPatches)[1].UpdateID.ToString(), kInstalledId);
  EXPECT_EQ((*details.HistoricalPatches)[1].PatchInstallationDate.FormatRfc3339Nano(), "2024-01-02T10:20:30Z");
  ExpectClean();
}

TEST_F(WuaTest, EmptyHistoryStillAssesses) {
  // There is no history key, so reading the history Count fails. The assessment still returns all
  // three lists, present and empty.
  Load(R"({"registered_services": ["7971f918-a847-4430-9279-4a52d1efe18d"], "updates": []})");
  auto details_result = Run();
  ASSERT_TRUE(details_result.ok()) << details_result.error().Text();
  auto details = std::move(details_result).value();
  // Each list is optional, and present but empty differs from the absent lists of a failed
  // assessment.
  ASSERT_TRUE(details.InstalledPatches.has_value());
  ASSERT_TRUE(details.MissingPatches.has_value());
  ASSERT_TRUE(details.HistoricalPatches.has_value());
  EXPECT_THAT(*details.HistoricalPatches, IsEmpty());
  EXPECT_THAT(*details.InstalledPatches, IsEmpty());
  // Only one info line appears, so the history error adds no code line here.
  ASSERT_EQ(log_->Messages("INFO").size(), 1u);
  EXPECT_THAT(log_->Messages("INFO")[0],
              StartsWith("WUA_SERVICE_INFO failed to extract history patches: error getting history Count method "
                         "for CreateUpdateSearcher: "));
  EXPECT_THAT(log_->Messages("DEBUG"), ElementsAre("total patches identified for filter value 1 : 0",
                                                   "total patches identified for filter value 0 : 0"));
  ExpectClean();
}

// A failing Item makes the installed search fail as a whole, and that error ends the run before
// the missing search, so Search is called once.
TEST_F(WuaTest, ItemFailureFailsTheWholeSearch) {
  Load(Scenario("", R"("faults": [{"object": "UpdateCollection", "member": "Item", "hresult": "0x80004005"}])"));
  const auto details = Run();
  EXPECT_THAT(details.error().Text(), StartsWith("failed to extract installed patches: "));
  EXPECT_FALSE(details.ok());
  // The missing search never ran.
  auto calls = world_->CallNames();
  // Counted among all recorded calls, which the fake names by object and member.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "UpdateSearcher.Search"), 1);
  ExpectClean();
}

// The history is read first (its session registers the service the
// searches ask), and a searcher property that cannot be set is a warning
// in both kinds of searcher, each in its own words.
TEST_F(WuaTest, HistoryFirstAndSearcherPropertiesAreWarnings) {
  // Setting ServerSelection fails on every searcher.
  Load(Scenario("", R"("faults": [{"object": "UpdateSearcher", "member": "ServerSelection", "kind": "put",
                                  "hresult": "0x80004005"}])"));
  auto details_result = Run();
  ASSERT_TRUE(details_result.ok()) << details_result.error().Text();
  auto details = std::move(details_result).value();
  // The warnings do not cost the installed update.
  EXPECT_EQ(details.InstalledPatches->size(), 1u);
  const auto warnings = log_->Messages("WARN");
  // Counts warnings that begin with the prefix; rfind from position 0 can match only at the start.
  const auto starting = [&warnings](const std::string& prefix) {
    return std::count_if(warnings.begin(), warnings.end(), [&](const std::string& w) { return w.rfind(prefix, 0) == 0; });
  };
  // The history's searcher takes its properties twice; each search once.
  EXPECT_EQ(starting("failed to set ServerSelection: "), 2);
  EXPECT_EQ(starting("failed to set property ServerSelection: "), 2);
  const auto calls = world_->CallNames();
  // The first QueryHistory and the first Search are compared by their position in the call record.
  const auto history = std::find(calls.begin(), calls.end(), "UpdateSearcher.QueryHistory");
  const auto search = std::find(calls.begin(), calls.end(), "UpdateSearcher.Search");
  ASSERT_NE(history, calls.end());
  ASSERT_NE(search, calls.end());
  EXPECT_LT(history - calls.begin(), search - calls.begin());
  ExpectClean();
}

// The agent's "Count" is no allocation size: a huge number, or one of the
// wrong type whose low 32 bits are huge, ends at the first missing item.
TEST_F(WuaTest, CountIsNoAllocationSize) {
  struct Case {
    // Each fault overrides a Count with a value, and the case says whether the assessment fails or
    // only the history is lost.
    const char* fault;
    bool assessment_fails;
    const char* text;  // the start of the error, or of the Info line
  } cases[] = {
      {R"({"object": "UpdateCollection", "member": "Count", "value": {"type": "I4", "value": 2147483647}})", true,
       "failed to extract installed patches: "},
      {R"({"object": "UpdateCollection", "member": "Count", "value": {"type": "I8", "value": 9223372034707292159}})",
       true, "failed to extract installed patches: "},
      {R"({"object": "UpdateHistoryEntryCollection", "member": "Count", "value": {"type": "I4", "value": 2147483647}})",
       false, "WUA_SERVICE_INFO failed to extract history patches: "},
  };
  // The I8 count 9223372034707292159 is 2^63 - 1 minus 2^31, so its low 32 bits are 2147483647,
  // the same value as the I4 case.
  for (const Case& c : cases) {
    log_ = std::make_shared<fakes::RecordingLog>();
    // The case's fault becomes the only element of the faults key.
    Load(Scenario("", std::string(R"("faults": [)") + c.fault + "]"));
    const auto details = Run();
    if (c.assessment_fails) {
      EXPECT_THAT(details.error().Text(), StartsWith(c.text)) << c.fault;
    } else {
      // A huge history Count loses only the history, and the searches still succeed.
      ASSERT_TRUE(details.ok()) << c.fault << ": " << details.error().Text();
      EXPECT_THAT(*details->HistoricalPatches, IsEmpty());
      EXPECT_THAT(log_->Messages("INFO"), Contains(StartsWith(c.text))) << c.fault;
    }
    ExpectClean();
  }
}

TEST_F(WuaTest, DefaultScenario) {
  std::ifstream in(std::string(PLUGIN_SOURCE_DIR) + "/tests/wua_simulator/scenarios/default.json");
  std::stringstream text;
  text << in.rdbuf();
  Load(text.str());
  auto details_result = Run();
  ASSERT_TRUE(details_result.ok()) << details_result.error().Text();
  auto details = std::move(details_result).value();
  // The 37 installed and 6 missing updates are the counts held in default.json.
  EXPECT_EQ(details.InstalledPatches->size(), 37u);
  EXPECT_EQ(details.MissingPatches->size(), 6u);
  // No kept history entry may be one that the Defender or Security Intelligence filters would
  // drop, and at least one entry must survive.
  for (const auto& h : *details.HistoricalPatches) {
    EXPECT_FALSE(MatchesDefender(h.PatchInstalledBy));
    EXPECT_FALSE(MatchesSecurityIntelligenceUpdate(h.Title));
  }
  EXPECT_FALSE(details.HistoricalPatches->empty());
  EXPECT_THAT(log_->Messages("ERROR"), IsEmpty());
  ExpectClean();
}

// One table drives the fault sweep: every member the assessment calls fails
// on its own, in each way a member can fail, and the run must end as the
// row says and give up every reference.
enum class Outcome { kFails, kHistoryLost, kUpdateLeftOut, kWarning, kEntryLeftOut, kNoEffect };

// One member of the assessment and what each way of failing it must lead to.
struct SweepRow {
  const char* object;
  const char* member;
  const char* kind;        // "get", "put" or "method"
  Outcome on_failure;  // an HRESULT or DISP_E_EXCEPTION
  const char* failure_text;  // the start of the error, or of the Info, Error or Warn line
  Outcome on_wrong_value;    // a value of another kind (I2 5)
  const char* wrong_text;
};

// Rows follow the calls of an assessment: service registration and session, searcher properties,
// history, the search and its collections, then each update's members and each history entry's
// members. Of the searcher properties, only a failed ServiceID put fails the assessment, while
// ServerSelection, ClientApplicationID and Online give warnings. An empty text matches any line,
// since every string starts with the empty prefix.
const SweepRow kSweep[] = {
    {"UpdateServiceManager", "ClientApplicationID", "put", Outcome::kWarning, "cannot set ClientApplicationID property  with error: ", Outcome::kNoEffect, ""},
    {"UpdateServiceManager", "AddService2", "method", Outcome::kHistoryLost, "WUA_SERVICE_INFO failed to extract history patches: serviceManager.CallMethod(AddService2, ", Outcome::kNoEffect, ""},
    {"UpdateSession", "UserLocale", "put", Outcome::kWarning, "failed to set user locale: ", Outcome::kNoEffect, ""},
    {"UpdateSession", "CreateUpdateSearcher", "method", Outcome::kFails, "failed to extract installed patches: error creating update searcher: ", Outcome::kFails, "failed to extract installed patches: error executing search: "},
    {"UpdateSearcher", "ServiceID", "put", Outcome::kFails, "failed to extract installed patches: error executing search: ", Outcome::kFails, "failed to extract installed patches: error executing search: "},
    {"UpdateSearcher", "ServerSelection", "put", Outcome::kWarning, "failed to set ServerSelection: ", Outcome::kNoEffect, ""},
    {"UpdateSearcher", "ClientApplicationID", "put", Outcome::kWarning, "failed to set ClientApplicationID: ", Outcome::kNoEffect, ""},
    {"UpdateSearcher", "Online", "put", Outcome::kWarning, "failed to set online property: ", Outcome::kNoEffect, ""},
    {"UpdateSearcher", "GetTotalHistoryCount", "method", Outcome::kHistoryLost, "WUA_SERVICE_INFO failed to extract history patches: error getting history Count method for CreateUpdateSearcher: ", Outcome::kNoEffect, ""},
    {"UpdateSearcher", "QueryHistory", "method", Outcome::kHistoryLost, "WUA_SERVICE_INFO failed to extract history patches: error calling method QueryHistoryCount for CreateUpdateSearcher:: ", Outcome::kHistoryLost, "WUA_SERVICE_INFO failed to extract history patches: "},
    {"UpdateSearcher", "Search", "method", Outcome::kFails, "failed to extract installed patches: error executing search: ", Outcome::kFails, "failed to extract installed patches: error retrieving updates: "},
    {"SearchResult", "Updates", "get", Outcome::kFails, "failed to extract installed patches: error retrieving updates: ", Outcome::kFails, "failed to extract installed patches: "},
    {"UpdateCollection", "Count", "get", Outcome::kFails, "failed to extract installed patches: ", Outcome::kFails, "failed to extract installed patches: "},
    {"UpdateCollection", "Item", "get", Outcome::kFails, "failed to extract installed patches: ", Outcome::kUpdateLeftOut, "failed to get update title. Error: "},
    {"UpdateHistoryEntryCollection", "Count", "get", Outcome::kHistoryLost, "WUA_SERVICE_INFO failed to extract history patches: ", Outcome::kHistoryLost, "WUA_SERVICE_INFO failed to extract history patches: failed to convert count property to integer"},
    {"UpdateHistoryEntryCollection", "Item", "get", Outcome::kHistoryLost, "WUA_SERVICE_INFO failed to extract history patches: ", Outcome::kEntryLeftOut, ""},
    {"Update", "Title", "get", Outcome::kUpdateLeftOut, "failed to get update title. Error: ", Outcome::kNoEffect, ""},
    {"Update", "KBArticleIDs", "get", Outcome::kUpdateLeftOut, "failed to get raw KBArticleIDs. Error: ", Outcome::kUpdateLeftOut, "failed to get KBArticleIDs. Error: "},
    {"Update", "SecurityBulletinIDs", "get", Outcome::kUpdateLeftOut, "failed to get raw SecurityBulletinIDs. Error: ", Outcome::kUpdateLeftOut, "failed to get SecurityBulletinIDs. Error: "},
    {"StringCollection", "Count", "get", Outcome::kUpdateLeftOut, "failed to get KBArticleIDs. Error: ", Outcome::kUpdateLeftOut, "failed to get KBArticleIDs. Error: failed to convert count property to integer. Error: "},
    {"StringCollection", "Item", "get", Outcome::kUpdateLeftOut, "failed to get KBArticleIDs. Error: ", Outcome::kNoEffect, ""},
    {"Update", "Identity", "get", Outcome::kUpdateLeftOut, "failed to get raw identity. Error: ", Outcome::kUpdateLeftOut, "failed to get Update ID. Error: "},
    {"UpdateIdentity", "UpdateID", "get", Outcome::kUpdateLeftOut, "failed to get Update ID. Error: ", Outcome::kUpdateLeftOut, "failed to parse Update ID. Error: "},
    {"Update", "Categories", "get", Outcome::kUpdateLeftOut, "failed to get raw categories. Error: ", Outcome::kUpdateLeftOut, "failed to convert category count property to integer. Error: "},
    {"CategoryCollection", "Count", "get", Outcome::kUpdateLeftOut, "failed to convert category count property to integer. Error: failed to get raw count property. Error: ", Outcome::kUpdateLeftOut, "failed to convert category count property to integer. Error: failed to convert count property to integer"},
    {"CategoryCollection", "Item", "get", Outcome::kUpdateLeftOut, "failed to get an item. Error: ", Outcome::kUpdateLeftOut, "failed to get CategoryID. Error: "},
    {"Category", "CategoryID", "get", Outcome::kUpdateLeftOut, "failed to get CategoryID. Error: ", Outcome::kUpdateLeftOut, "failed to parse CategoryID. Error: "},
    {"Category", "Name", "get", Outcome::kUpdateLeftOut, "failed to get CategoryName. Error: ", Outcome::kUpdateLeftOut, "update does not contain classification"},
    {"Category", "Type", "get", Outcome::kUpdateLeftOut, "failed to get CategoryType. Error: ", Outcome::kUpdateLeftOut, "update does not contain classification"},
    {"Update", "LastDeploymentChangeTime", "get", Outcome::kUpdateLeftOut, "", Outcome::kNoEffect, ""},
    {"Update", "InstallationBehavior", "get", Outcome::kWarning, "failed to get installation behavior. Error: ", Outcome::kWarning, "failed to get reboot behavior. Error: "},
    {"InstallationBehavior", "RebootBehavior", "get", Outcome::kWarning, "failed to get reboot behavior. Error: ", Outcome::kNoEffect, ""},
    {"Update", "MsrcSeverity", "get", Outcome::kUpdateLeftOut, "failed to get severity. Error: ", Outcome::kNoEffect, ""},
    {"Update", "BrowseOnly", "get", Outcome::kUpdateLeftOut, "failed to get update BrowseOnly. Error: ", Outcome::kUpdateLeftOut, "failed to parse update BrowseOnly. Value: 5"},
    {"UpdateHistoryEntry", "Title", "get", Outcome::kEntryLeftOut, "", Outcome::kNoEffect, ""},
    {"UpdateHistoryEntry", "ClientApplicationID", "get", Outcome::kEntryLeftOut, "", Outcome::kNoEffect, ""},
    {"UpdateHistoryEntry", "UpdateIdentity", "get", Outcome::kEntryLeftOut, "", Outcome::kEntryLeftOut, ""},
    {"UpdateHistoryEntry", "Date", "get", Outcome::kEntryLeftOut, "", Outcome::kNoEffect, ""},
    {"UpdateHistoryEntry", "ResultCode", "get", Outcome::kEntryLeftOut, "", Outcome::kEntryLeftOut, ""},
};

// For example "Update.Title (get) hresult", used as the trace for each case.
std::string Describe(const SweepRow& row, const std::string& how) {
  return std::string(row.object) + "." + row.member + " (" + row.kind + ") " + how;
}

TEST_F(WuaTest, FaultSweep) {
  // Three ways to fail: a plain HRESULT, an invoke exception whose excepinfo carries its own
  // scode, and a value of the wrong kind.
  const std::pair<const char*, std::string> ways[] = {
      {"hresult", R"("hresult": "0x80004005")"},
      {"excepinfo", R"("excepinfo": {"description": "sweep failure", "scode": "0x8024402C"})"},
      {"wrong value", R"("value": {"type": "I2", "value": 5})"},
  };
  for (const SweepRow& row : kSweep) {
    for (const auto& [how, fault] : ways) {
      const std::string what = Describe(row, how);
      SCOPED_TRACE(what);
      const bool wrong = std::string(how) == "wrong value";
      // A wrong value is judged by the row's second outcome and text, and an HRESULT or excepinfo
      // by the first.
      const Outcome expected = wrong ? row.on_wrong_value : row.on_failure;
      const std::string text = wrong ? row.wrong_text : row.failure_text;
      log_ = std::make_shared<fakes::RecordingLog>();
      // The fault goes in the top-level faults key and names the row's object, member and access
      // kind.
      Load(Scenario("", std::string(R"("faults": [{"object": ")") + row.object + R"(", "member": ")" + row.member +
                            R"(", "kind": ")" + row.kind + R"(", )" + fault + "}]"));
      const auto details = Run();
      // References and COM initialisation are checked first, so every case, failing ones included,
      // must give back what it took.
      ExpectClean();
      if (expected == Outcome::kFails) {
        // The start of the error tells which step failed, such as error executing search.
        EXPECT_THAT(details.error().Text(), StartsWith(text));
        EXPECT_FALSE(details.ok());
        continue;
      }
      // Any other outcome needs a successful run, so a failure here is reported with its text and
      // the case is skipped.
      if (!details.ok()) {
        ADD_FAILURE() << details.error().Text();
        continue;
      }
      // The default scenario has one history entry and one installed update, so a size of one
      // means the item was kept.
      const bool history_kept = details->HistoricalPatches->size() == 1;
      const bool installed_kept = details->InstalledPatches->size() == 1;
      switch (expected) {
        case Outcome::kHistoryLost:
          EXPECT_FALSE(history_kept);
          // A failed invoke's scode that the text carries is a code of the
          // table: explained on a line of its own beside the existing one.
          ASSERT_FALSE(log_->Messages("INFO").empty());
          // When the info text carries DISP_E_EXCEPTION's 80020009 together with the excepinfo's
          // scode, a second info line names that scode from the code table.
          if (log_->Messages("INFO")[0].find("HResult: 80020009, 8024402C") != std::string::npos) {
            ASSERT_EQ(log_->Messages("INFO").size(), 2u);
            EXPECT_THAT(log_->Messages("INFO")[1],
                        StartsWith("WUA_SERVICE_INFO code 0x8024402C WU_E_PT_WINHTTP_NAME_NOT_RESOLVED: "));
          } else {
            ASSERT_EQ(log_->Messages("INFO").size(), 1u);
          }
          EXPECT_THAT(log_->Messages("INFO")[0], StartsWith(text));
          // Losing the history never costs the installed update.
          EXPECT_TRUE(installed_kept);
          break;
        case Outcome::kEntryLeftOut:
          EXPECT_FALSE(history_kept);
          // An entry that is filtered away gives no info line.
          EXPECT_THAT(log_->Messages("INFO"), IsEmpty());
          EXPECT_TRUE(installed_kept);
          break;
        case Outcome::kUpdateLeftOut:
          EXPECT_FALSE(installed_kept);
          // The text is checked after the fixed mapping prefix, as in UnmappableUpdatesAreLeftOut.
          ASSERT_FALSE(log_->Messages("ERROR").empty());
          EXPECT_THAT(log_->Messages("ERROR")[0], StartsWith(std::string("WUA_SERVICE_ERROR failed mapping update: ") + text));
          break;
        case Outcome::kWarning:
          EXPECT_TRUE(installed_kept);
          ASSERT_FALSE(log_->Messages("WARN").empty());
          EXPECT_THAT(log_->Messages("WARN")[0], StartsWith(text));
          break;
        // History is not checked here, only the installed update and the absence of error lines.
        case Outcome::kNoEffect:
          EXPECT_TRUE(installed_kept);
          EXPECT_THAT(log_->Messages("ERROR"), IsEmpty());
          break;
        // Already handled before the switch.
        case Outcome::kFails:
          break;
      }
    }
  }
}

}  // namespace
}  // namespace wua
