/*
 * Exercises UpdateSession and UpdateCollection against a fake COM world built from JSON scenario
 * text, where faults are injected per object and member. Each test loads a scenario, opens a
 * registered or plain session, then drives searches, history queries or method calls. It then
 * resets the session and checks that no references are live, no COM initialisation is open and no
 * violations were recorded. The expected texts pin down the wording of each failure, which
 * property failures only warn and in what order, and which opening failures are logged as errors.
 */
#include "src/microsoft/session/session.h"

#include <algorithm>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/base/system_error.h"
#include "tests/fakes/logger/recording_log.h"
#include "tests/fakes/ole/fake_world.h"

namespace session {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// The scenario body without its outer braces: three updates, one of them installed, so
// "IsInstalled=0" finds two, plus one history entry with result_code 2.
constexpr char kUpdates[] = R"(
  "updates": [
    {"id": "11111111-1111-1111-1111-111111111111", "title": "Installed", "installed": true},
    {"id": "22222222-2222-2222-2222-222222222222", "title": "Missing one"},
    {"id": "33333333-3333-3333-3333-333333333333", "title": "Missing two"}
  ],
  "history": [
    {"update_id": "11111111-1111-1111-1111-111111111111", "title": "Installed", "result_code": 2}
  ])";

// For example Scenario("\"faults\": []") gives "{" + kUpdates + ", \"faults\": []}"; with
// with_history false the body is only an empty update list with no "history" key.
std::string Scenario(const std::string& extra = "", bool with_history = true) {
  std::string text = "{";
  text += with_history ? kUpdates : R"("updates": [])";
  if (!extra.empty()) text += ", " + extra;
  return text + "}";
}

class SessionTest : public ::testing::Test {
 protected:
  // Called again inside a test to start over with a fresh world and automation; an ASSERT here
  // returns only from Load, not from the calling test.
  void Load(const std::string& scenario) {
    auto made = fakes::ole::FakeWorld::FromScenarioText(scenario);
    ASSERT_FALSE(made.error()) << made.error().Text();
    world_ = made.value();
    com_ = world_->NewAutomation();
  }
  // Every test that uses this helper opens the registered session with the same transaction id.
  base::Result<std::unique_ptr<UpdateSession>> Open() {
    return UpdateSession::OpenRegistered("tx-1", *com_, log_);
  }
  // Called only after the session and everything taken from it are gone, since any live collection
  // or session object would show up as a live reference or an open COM initialisation.
  void ExpectClean() {
    EXPECT_EQ(world_->LiveReferences(), 0);
    EXPECT_EQ(world_->InitDepth(), 0);
    EXPECT_THAT(world_->Violations(), IsEmpty());
  }
  // Counts the recorded calls named "Object.Member" exactly, for example
  // "UpdateServiceManager.AddService2".
  int Calls(const std::string& name) {
    auto calls = world_->CallNames();
    return static_cast<int>(std::count(calls.begin(), calls.end(), name));
  }

  std::shared_ptr<fakes::ole::FakeWorld> world_;
  std::unique_ptr<olewrapper::Automation> com_;
  std::shared_ptr<fakes::RecordingLog> log_ = std::make_shared<fakes::RecordingLog>();
};

TEST_F(SessionTest, RegistersServiceSearchesAndReadsHistoryWithoutLeaks) {
  // The service is not known before AddService2: a search through it only
  // works when the session registered it.
  Load(Scenario());
  auto session_result = Open();
  ASSERT_TRUE(session_result.ok()) << session_result.error().Text();
  auto session = std::move(session_result).value();
  // Only the session's own COM initialisation is left open; the one taken for registration has
  // already ended.
  EXPECT_EQ(world_->InitDepth(), 1);

  auto missing = session->SearchUpdatesByQuery("IsInstalled=0");
  ASSERT_FALSE(missing.error()) << missing.error().Text();
  EXPECT_EQ(missing.value()->Count().value(), 2);
  // Collections are released before the session is reset, so the session ends COM with nothing
  // outstanding.
  missing.value()->Release();

  auto history = session->QueryHistory();
  ASSERT_FALSE(history.error()) << history.error().Text();
  EXPECT_EQ(history.value()->Count().value(), 1);
  history.value()->Release();

  auto downloader = session->CallMethod("CreateUpdateDownloader");
  ASSERT_FALSE(downloader.error());
  EXPECT_TRUE(downloader.value());
  downloader.value().Reset();

  // Destroying the session gives up the session object first and only then ends COM.
  session.reset();
  ExpectClean();
  EXPECT_EQ(Calls("UpdateServiceManager.AddService2"), 1);
  // A fully successful run writes no log records at all.
  EXPECT_THAT(log_->Records(), IsEmpty());
  // The search result, the searchers and the service manager are all gone.
  EXPECT_THAT(world_->LiveAtUninitialize(), ElementsAre(0, 0));
}

TEST_F(SessionTest, EmptyHistoryFailsWithoutQuery) {
  Load(Scenario("", false));
  auto session_result = Open();
  ASSERT_TRUE(session_result.ok()) << session_result.error().Text();
  auto session = std::move(session_result).value();
  auto history = session->QueryHistory();
  // With an empty history the count step fails, so QueryHistory is never called on the searcher.
  EXPECT_THAT(history.error().Text(), StartsWith("error getting history Count method for CreateUpdateSearcher: "));
  EXPECT_EQ(Calls("UpdateSearcher.QueryHistory"), 0);
  session.reset();
  ExpectClean();
}

TEST_F(SessionTest, SearcherPropertyFailuresAreWarningsOnly) {
  // Every searcher put, the session's UserLocale put and the service manager's ClientApplicationID
  // put fail, yet opening and both reads still succeed.
  Load(Scenario(R"("faults": [
    {"object": "UpdateSearcher", "member": "ServiceID", "kind": "put", "hresult": "0x80004005"},
    {"object": "UpdateSearcher", "member": "ServerSelection", "kind": "put", "hresult": "0x80004005"},
    {"object": "UpdateSearcher", "member": "ClientApplicationID", "kind": "put", "hresult": "0x80004005"},
    {"object": "UpdateSearcher", "member": "Online", "kind": "put", "hresult": "0x80004005"},
    {"object": "UpdateSession", "member": "UserLocale", "kind": "put", "hresult": "0x80004005"},
    {"object": "UpdateServiceManager", "member": "ClientApplicationID", "kind": "put", "hresult": "0x80004005"}],
    "registered_services": ["7971f918-a847-4430-9279-4a52d1efe18d"])"));
  auto session_result = Open();
  ASSERT_TRUE(session_result.ok()) << session_result.error().Text();
  auto session = std::move(session_result).value();
  auto warnings = log_->Messages("WARN");
  // Opening gives two warnings: one from the service manager's ClientApplicationID and one from
  // the locale.
  ASSERT_EQ(warnings.size(), 2u);
  // The doubled space is part of the expected wording.
  EXPECT_THAT(warnings[0], StartsWith("cannot set ClientApplicationID property  with error: "));
  EXPECT_THAT(warnings[0], HasSubstr("HResult: 80004005"));
  EXPECT_THAT(warnings[1], StartsWith("failed to set user locale: "));

  auto search = session->SearchUpdatesByQuery("IsInstalled=1");
  ASSERT_FALSE(search.error()) << search.error().Text();
  search.value()->Release();
  // A search adds four warnings, one for each searcher property it sets.
  EXPECT_EQ(log_->Messages("WARN").size(), 2u + 4u);
  auto history = session->QueryHistory();
  ASSERT_FALSE(history.error()) << history.error().Text();
  history.value()->Release();
  warnings = log_->Messages("WARN");
  // A history read adds eight warnings, twice the four of a search.
  ASSERT_EQ(warnings.size(), 2u + 4u + 8u);
  EXPECT_THAT(warnings[2], StartsWith("failed to set ServiceID: "));
  EXPECT_THAT(warnings[3], StartsWith("failed to set ServerSelection: "));
  EXPECT_THAT(warnings[4], StartsWith("failed to set ClientApplicationID: "));
  EXPECT_THAT(warnings[5], StartsWith("failed to set online property: "));
  session.reset();
  ExpectClean();
}

TEST_F(SessionTest, RegistrationFailureIsLoggedAndReturned) {
  Load(Scenario(R"("faults": [{"object": "UpdateServiceManager", "member": "AddService2",
                               "excepinfo": {"description": "no service", "scode": "0x80248014"}}])"));
  // The failing AddService2 call ends the whole opening with an error.
  const base::Error err = Open().error();
  ASSERT_TRUE(err);
  // The text names the call with its arguments: the service id and the registration flags.
  EXPECT_THAT(err.Text(), StartsWith("serviceManager.CallMethod(AddService2, 7971f918-a847-4430-9279-4a52d1efe18d, 7): "));
  // The call's HRESULT comes first, then the scode from the exception information.
  EXPECT_THAT(err.Text(), HasSubstr(" HResult: 80020009, 80248014"));
  // Registration failures are also logged once at ERROR level, prefixed with kSessionErrorCode.
  EXPECT_THAT(log_->Messages("ERROR"),
              ElementsAre("MICROSOFT_UPDATE_SESSION_ERROR failed to includeAllMicrosoftPatches: " + err.Text()));
  ExpectClean();
}

TEST_F(SessionTest, SessionCreationFailureUninitialisesSilently) {
  Load(Scenario());
  world_->FailCreateObject("Microsoft.Update.Session", fakes::ole::kRegdbEClassNotReg);
  const base::Error err = Open().error();
  ASSERT_TRUE(err);
  // When creating the session object fails, the text carries no HResult and nothing is logged.
  EXPECT_THAT(err.Text(), StartsWith("oleutil.CreateObject(\"Microsoft.Update.Session\"): "));
  EXPECT_THAT(err.Text(), ::testing::Not(HasSubstr("HResult")));
  EXPECT_THAT(log_->Messages("ERROR"), IsEmpty());
  ExpectClean();
}

// Three separate worlds, one per failure point before a session exists; each must leave COM ended.
TEST_F(SessionTest, ServiceManagerFailuresCarryTheHresultAndUninitialise) {
  Load(Scenario());
  world_->FailCreateObject("Microsoft.Update.ServiceManager", fakes::ole::kRegdbEClassNotReg);
  auto first = Open();
  // rfind with a start position of 0 is a starts-with check.
  EXPECT_EQ(first.error().Text().rfind("oleUtilWrapper.CreateObject(\"Microsoft.Update.ServiceManager\"): ", 0), 0u);
  EXPECT_THAT(first.error().Text(), HasSubstr(" HResult: 80040154"));
  ExpectClean();

  Load(Scenario());
  world_->FailQueryInterface("UpdateServiceManager", fakes::ole::kENoInterface);
  auto second = Open();
  EXPECT_THAT(second.error().Text(), StartsWith("serviceManagerObj.ToIDispatch(extOle.IID_IDispatch): "));
  ExpectClean();

  Load(Scenario());
  // Makes COM initialisation fail, so the error carries the injected HRESULT.
  world_->FailCoInitialize(0x80010106, 1);
  auto third = Open();
  EXPECT_THAT(third.error().Text(), StartsWith("oleWrapper.CoInitializeEx(): "));
  EXPECT_THAT(third.error().Text(), HasSubstr(" HResult: 80010106"));
  ExpectClean();
}

TEST_F(SessionTest, SearchAndQueryFailureTexts) {
  // "skip": 2 lets the first two CreateUpdateSearcher calls through, one for the search and one
  // for the history count, so the third search fails when it creates its searcher.
  Load(Scenario(R"("faults": [
    {"object": "UpdateSearcher", "member": "Search", "excepinfo": {"description": "bad", "scode": "0x80240032"}},
    {"object": "UpdateSearcher", "member": "QueryHistory", "hresult": "0x8024001E"},
    {"object": "UpdateSession", "member": "CreateUpdateSearcher", "skip": 2, "hresult": "0x80004005"}])"));
  auto session_result = Open();
  ASSERT_TRUE(session_result.ok()) << session_result.error().Text();
  auto session = std::move(session_result).value();
  auto search = session->SearchUpdatesByQuery("IsInstalled=1");
  EXPECT_THAT(search.error().Text(), StartsWith("error calling method Search on IUpdateSearcher: "));
  EXPECT_THAT(search.error().Text(), HasSubstr("HResult: 80020009, 80240032"));
  auto history = session->QueryHistory();
  // The QueryHistory fault surfaces during the count step, so its text is nested under the count's
  // prefix, double colon included.
  EXPECT_THAT(history.error().Text(), StartsWith("error calling method QueryHistoryCount for CreateUpdateSearcher:: "
                                                 "error calling method QueryHistory on IUpdateSearcher: "));
  EXPECT_THAT(history.error().Text(), HasSubstr("HResult: 8024001E"));
  auto third = session->SearchUpdatesByQuery("IsInstalled=1");
  EXPECT_THAT(third.error().Text(), StartsWith("error calling method CreateUpdateSearcher: "));
  EXPECT_THAT(third.error().Text(), HasSubstr("HResult: 80004005"));
  session.reset();
  ExpectClean();
}

// The history collection reports Count as a 16-bit integer instead of a 32-bit one.
TEST_F(SessionTest, CountOfAnotherKindIsThePlainError) {
  Load(Scenario(R"("faults": [{"object": "UpdateHistoryEntryCollection", "member": "Count",
                               "value": {"type": "I2", "value": 1}}])"));
  auto session_result = Open();
  ASSERT_TRUE(session_result.ok()) << session_result.error().Text();
  auto session = std::move(session_result).value();
  auto history = session->QueryHistory();
  ASSERT_FALSE(history.error());
  auto count = history.value()->Count();
  // Count accepts only a 32-bit integer; any other kind gives this exact text.
  EXPECT_EQ(count.error().Text(), "failed to convert count property to integer");
  // The conversion failure is not reported as a not-exist error.
  EXPECT_FALSE(base::IsNotExist(count.error()));
  history.value()->Release();
  session.reset();
  ExpectClean();
}

// The plain session of the inventory searches: each failure of its opening
// in its own words, and COM ended on every path that began it.
TEST_F(SessionTest, PlainSessionOpeningFailures) {
  // Each case injects one fault and gives the expected start of the error; an empty start accepts
  // any text.
  struct Case {
    const char* what;
    std::function<void(fakes::ole::FakeWorld&)> fault;
    const char* text;  // the start of the error
  } cases[] = {
      {"COM", [](fakes::ole::FakeWorld& w) { w.FailCoInitialize(0x80010106, 1); }, ""},
      {"create",
       [](fakes::ole::FakeWorld& w) { w.FailCreateObject("Microsoft.Update.Session", fakes::ole::kRegdbEClassNotReg); },
       "failed to create session object: "},
      {"query", [](fakes::ole::FakeWorld& w) { w.FailQueryInterface("UpdateSession", fakes::ole::kENoInterface); },
       "failed to convert session object to IDispatch: "},
  };
  // Each case gets a fresh world, so faults from earlier cases do not carry over.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Load(Scenario());
    c.fault(*world_);
    const base::Error err = UpdateSession::OpenPlain("tx-1", *com_, log_).error();
    ASSERT_TRUE(err);
    EXPECT_THAT(err.Text(), StartsWith(c.text));
    // The plain opening never registers the service.
    EXPECT_EQ(Calls("UpdateServiceManager.AddService2"), 0);
    ExpectClean();
  }
}

// The plain session searches without the service registration or the
// locale, and words a searcher property it cannot set by the property's name.
TEST_F(SessionTest, PlainSessionSearchesWithItsOwnWarnings) {
  Load(Scenario(R"("faults": [{"object": "UpdateSearcher", "member": "Online", "kind": "put", "hresult": "0x80004005"}],
    "registered_services": ["7971f918-a847-4430-9279-4a52d1efe18d"])"));
  auto session_result = UpdateSession::OpenPlain("tx-1", *com_, log_);
  ASSERT_TRUE(session_result.ok()) << session_result.error().Text();
  auto session = std::move(session_result).value();
  EXPECT_EQ(world_->InitDepth(), 1);
  auto missing = session->SearchUpdatesByQuery("IsInstalled=0");
  ASSERT_FALSE(missing.error()) << missing.error().Text();
  // CountBits reads the low 32 bits of Count, which the inventory searches use.
  EXPECT_EQ(missing.value()->CountBits().value(), 2);
  missing.value()->Release();
  // The only warning is the Online put, worded by the property's name.
  EXPECT_THAT(log_->Messages("WARN"), ElementsAre(StartsWith("failed to set property Online: ")));
  // The plain session never sets the user locale.
  EXPECT_EQ(Calls("UpdateSession.UserLocale"), 0);
  session.reset();
  ExpectClean();
}

}  // namespace
}  // namespace session
