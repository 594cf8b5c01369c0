/*
 * Drives the assessment route end to end through RouteHandler on a fake system: a fake update
 * agent, a fake registry, a fixed clock and a disabler that records each call. Each test builds a
 * fresh route with Make, sends a request with id req-42 and checks the reply's headers and JSON
 * body with Reply. The cases cover the patch lists and their pendingReboot flags, the
 * pending-reboot list and its marker order, a failed assessment and the assessment date. They also
 * cover the time-out reply and unexpected failures in the time limit, in the work and in the
 * disabler, each of which ends as one logged panic line.
 */
#include "src/handler/assessment.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/fakes/agent/fake_agent.h"
#include "tests/fakes/logger/recording_log.h"
#include "src/microsoft/rebootpending/rebootpending.h"
#include "tests/fakes/registry/fake_registry.h"
#include "tests/fakes/system/fake_system.h"

namespace handler {
namespace {

using rebootpending::kRebootPendingKey;
using rebootpending::kRebootRequiredKey;

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using json = nlohmann::json;

// This id appears under RebootRequired or as a CBS value in several cases, and because it is also
// the missing patch's id, that patch gets the pendingReboot flag.
constexpr char kPendingId[] = "dde3aa61-4163-4669-8c34-52832ef936ae";
// Placing this id under RebootRequired flags the installed patch instead of the missing one.
constexpr char kInstalledId[] = "5d96cf7f-265b-4da9-8f0c-26ef4243ed52";
// These keys carry no ids: the presence of each one, or for Session Manager its rename list, adds
// a fixed marker name to the pending list.
constexpr char kWowRequired[] =
    "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\WindowsUpdate\\Auto Update\\RebootRequired";
constexpr char kWowPending[] =
    "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Component Based Servicing\\RebootPending";
constexpr char kSessionManager[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";

// Sets only the id, title and severity; the installed date and installer in the reply come from
// the history entries, not from this record.
patching::AssessmentPatchDetails Patch(const char* id, const char* title) {
  patching::AssessmentPatchDetails p;
  p.UpdateID = uuid::Parse(id).value();
  p.Title = title;
  p.MsrcSeverity = "Unspecified";
  return p;
}

// The agent's lists: one installed patch with two history entries, one missing.
patching::PatchDetails Details() {
  patching::PatchDetails d;
  d.InstalledPatches = std::vector<patching::AssessmentPatchDetails>{Patch(kInstalledId, "installed")};
  d.MissingPatches = std::vector<patching::AssessmentPatchDetails>{Patch(kPendingId, "missing")};
  // Two entries for the installed id: the reply takes the newer one's date and installer (Patcher,
  // on the 5th) over the older one.
  d.HistoricalPatches = std::vector<patching::HistoricalPatchDetails>{
      {uuid::Parse(kInstalledId).value(), "installed", base::Time::FromCivil({2024, 1, 5, 0, 0, 0, 0}), "Patcher"},
      {uuid::Parse(kInstalledId).value(), "installed", base::Time::FromCivil({2024, 1, 2, 0, 0, 0, 0}), "Older"}};
  return d;
}

// A function, so that both agent_->assess and the date cases can draw on one source of lists.
base::Result<patching::PatchDetails> AgentLists() { return Details(); }
// Throws rather than returning an error, so that it reaches the route's unexpected-failure path
// from inside the work.
base::Result<patching::PatchDetails> ThrowFromTheAgent() { throw std::length_error("vector::reserve"); }

// Records each txid under a lock, because the disabler runs on the work's task while the test
// thread reads Calls.
class CountingDisabler final : public interfaces::RebootDisabler {
 public:
  void Disable(const std::string& txid) override {
    {
      std::lock_guard<std::mutex> lock(mu);
      // The call is recorded before the throw, so a failing disabler still counts once.
      txids.push_back(txid);
    }
    if (throws) throw std::runtime_error("disabler boom");
  }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(mu);
    return txids;
  }
  std::mutex mu;
  std::vector<std::string> txids;
  std::atomic<bool> throws{false};
};

class AssessmentTest : public ::testing::Test {
 protected:
  AssessmentTest() {
    cfg_.PluginPath.Assessment = "/os-patching/assessment";
    cfg_.AgentPath.Assessment = "/os_patching_assessment_result";
    cfg_.AssessmentTimeout = std::chrono::seconds(60);
    // Every test starts from the agent's fixed lists unless it replaces assess.
    agent_->assess = AgentLists;
  }
  // The route as the route table holds it.
  protocol::HandleRoute Make(std::shared_ptr<HandlingTimeController> time = nullptr) {
    // A null time limit means the configured 60-second handler; tests pass their own handler only
    // to make it fail.
    if (!time) time = NewTimeoutHandler(log_, cfg_.AssessmentTimeout);
    // The fake system is rebuilt on each call from the current registry_, now_, agent_ and
    // disabler_, so a test that swaps one of them before calling Make gets it in the route.
    fakes::FakeSystem fake;
    fake.registry = registry_;
    fake.now = now_;
    fake.update_agent = agent_;
    fake.reboot_disabler = disabler_;
    return RouteHandler(log_, std::make_shared<Assessment>(time, cfg_, log_, fake.System()));
  }
  protocol::Request Request(const std::string& timeout = "") {
    protocol::Request r;
    r.Path = "/os-patching/assessment";
    r.Headers.SetKeyValue(protocol::kHeaderRequestId, "req-42");
    // Without a value the header is absent, and the route's default limit applies.
    if (!timeout.empty()) r.Headers.SetKeyValue(protocol::kHeaderExecutionTimeout, timeout);
    return r;
  }
  // The reply's body as JSON, after checking the headers every reply of the route has.
  json Reply(const protocol::RouteResult& result) {
    EXPECT_FALSE(result.error()) << result.error().Text();
    // A missing reply records a failure and yields null JSON, so the caller's field checks fail
    // instead of crashing.
    if (!result.reply()) {
      ADD_FAILURE() << "no reply";
      return {};
    }
    const protocol::Response& reply = *result.reply();
    EXPECT_EQ(reply.Status, 200);
    EXPECT_EQ(reply.Headers.GetKeyValue(protocol::kHeaderBrokerPath), "/os_patching_assessment_result");
    EXPECT_EQ(reply.Headers.GetKeyValue(protocol::kHeaderPersistData), "true");
    EXPECT_EQ(reply.Headers.GetKeyValue(protocol::kHeaderRequestId), "req-42");
    EXPECT_EQ(reply.TransactionID, "req-42");
    // The raw body is kept for tests that compare exact text.
    body_ = protocol::ReadAll(*reply.Body).value();
    return json::parse(body_);
  }

  config::OsPatchingPluginConfig cfg_;
  std::shared_ptr<fakes::RecordingLog> log_ = std::make_shared<fakes::RecordingLog>();
  std::shared_ptr<fakes::FakeAgent> agent_ = std::make_shared<fakes::FakeAgent>();
  std::shared_ptr<CountingDisabler> disabler_ = std::make_shared<CountingDisabler>();
  std::shared_ptr<fakes::FakeRegistry> registry_ = std::make_shared<fakes::FakeRegistry>();
  // 1709618828.5 seconds after the epoch, which the date test expects to print as
  // 2024-03-05T06:07:08.5Z.
  base::Time now_ = base::Time::FromUnix(1709618828, 500000000);
  std::string body_;
};

TEST_F(AssessmentTest, SuccessfulAssessment) {
  registry_->SetValue(kRebootRequiredKey, kPendingId, uint32_t{1});
  registry_->SetValue(kRebootPendingKey, "Package_for_KB1", uint32_t{1});
  json body = Reply(Make()(Request()));
  EXPECT_EQ(body["executionContext"]["executionError"], "");
  EXPECT_EQ(body["executionContext"]["timedOut"], false);
  ASSERT_EQ(body["installedPatches"].size(), 1u);
  const json& installed = body["installedPatches"][0];
  EXPECT_EQ(installed["patchInstalledBy"], "Patcher");
  EXPECT_EQ(installed["patchInstallationDate"], "2024-01-05T00:00:00Z");
  EXPECT_EQ(installed["pendingReboot"], false);
  EXPECT_EQ(body["missingPatches"][0]["pendingReboot"], true);
  EXPECT_EQ(body["historicalPatches"].size(), 2u);
  // With no upgrade info the body still carries the object, filled with empty strings.
  EXPECT_EQ(body["osUpgradeInfo"], json::parse(R"({"productVersion":"","title":"","version":""})"));
  EXPECT_EQ(body["pendingRebootPatches"], json::array({kPendingId}));
  EXPECT_THAT(agent_->Assessed(), ElementsAre("req-42"));
  EXPECT_THAT(disabler_->Calls(), ElementsAre("req-42"));
  // A single line names every pending-reboot key found, with a count for each key.
  EXPECT_THAT(log_->Messages("INFO"),
              ElementsAre("received request with path /os-patching/assessment",
                          "pending reboot: Auto Update\\RebootRequired (1 update), Component Based "
                          "Servicing\\RebootPending (1 value)",
                          "successfully got assessment result: installed patches: 1, missing patches: 1"));
  // The CBS key's values give no ids once the Windows Update key named an
  // update (the list above holds only that update's id); the log names both.
}

// One registry setup, with the pending list and the two patch flags it must produce; a null
// expected value means the list is absent.
struct PendingCase {
  const char* name;
  std::function<void(fakes::FakeRegistry&)> setup;
  json expected;
  bool installed_marked = false;  // "pendingReboot" of the one installed and the one missing patch
  bool missing_marked = false;
};

TEST_F(AssessmentTest, PendingRebootList) {
  const PendingCase cases[] = {
      {"no keys", [](fakes::FakeRegistry&) {}, json::array()},
      {"CBS key without values", [](fakes::FakeRegistry& r) { r.AddKey(kRebootPendingKey); },
       json::array({"RebootPendingForReg"})},
      {"CBS key with values",
       [](fakes::FakeRegistry& r) { r.SetValue(kRebootPendingKey, kPendingId, uint32_t{1}); },
       json::array({kPendingId}), false, true},
      {"an id that names the installed update",
       [](fakes::FakeRegistry& r) { r.SetValue(kRebootRequiredKey, kInstalledId, uint32_t{1}); },
       json::array({kInstalledId}), true, false},
      {"empty RebootRequired falls through to CBS",
       [](fakes::FakeRegistry& r) { r.AddKey(kRebootRequiredKey); r.AddKey(kRebootPendingKey); },
       json::array({"RebootPendingForReg"})},
      {"first read fails", [](fakes::FakeRegistry& r) { r.AddKey(kRebootRequiredKey); r.FailOpen(kRebootRequiredKey, 5); },
       nullptr},
      {"first read fails, markers remain",
       [](fakes::FakeRegistry& r) { r.FailOpen(kRebootRequiredKey, 5); r.AddKey(kWowPending); },
       json::array({"WOWRebootPendingForRegExtend"})},
      {"all markers in order",
       [](fakes::FakeRegistry& r) {
         // Keys are added in an order that differs from the expected list, so the marker order
         // comes from the route, not from the registry.
         r.AddKey(kRebootPendingKey);
         r.AddKey(kWowPending);
         // A rename list under Session Manager adds RebootPathSystemForRegExtend; any other value
         // there adds nothing, as the last case shows.
         r.SetValue(kSessionManager, "PendingFileRenameOperations", std::vector<std::string>{"\\??\\C:\\a", ""});
         r.AddKey(kWowRequired);
       },
       json::array({"RebootPendingForReg", "WOWRebootRequiredForRegExtend", "RebootPathSystemForRegExtend",
                    "WOWRebootPendingForRegExtend"})},
      {"Session Manager without the rename list",
       [](fakes::FakeRegistry& r) { r.SetValue(kSessionManager, "Other", uint32_t{1}); }, json::array()},
  };
  for (const PendingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh registry, which Make picks up, so keys never leak between cases.
    registry_ = std::make_shared<fakes::FakeRegistry>();
    c.setup(*registry_);
    json body = Reply(Make()(Request()));
    EXPECT_EQ(body["pendingRebootPatches"], c.expected);
    // Markers and ids that name no patch mark nothing.
    EXPECT_EQ(body["installedPatches"][0]["pendingReboot"], c.installed_marked);
    EXPECT_EQ(body["missingPatches"][0]["pendingReboot"], c.missing_marked);
    // Every key the route opened is closed again, including keys whose read failed.
    EXPECT_EQ(registry_->OpenKeys(), 0);
  }
}

TEST_F(AssessmentTest, FailedAssessmentStillReplies) {
  // The error text contains "signal: killed", which turns on timedOut.
  agent_->assess = [] {
    return base::Result<patching::PatchDetails>(
        base::NewError("failed to extract installed patches: exec: signal: killed"));
  };
  registry_->AddKey(kRebootPendingKey);
  json body = Reply(Make()(Request()));
  EXPECT_EQ(body["executionContext"]["executionError"], "failed to extract installed patches: exec: signal: killed");
  EXPECT_EQ(body["executionContext"]["timedOut"], true);
  // An error reply has no patch lists at all, so each one is null rather than an empty array.
  EXPECT_TRUE(body["installedPatches"].is_null());
  EXPECT_TRUE(body["missingPatches"].is_null());
  EXPECT_TRUE(body["historicalPatches"].is_null());
  // The pending list is still read and reported after the agent has failed.
  EXPECT_EQ(body["pendingRebootPatches"], json::array({"RebootPendingForReg"}));
  // Not the zero time: the error reply is dated as well.
  EXPECT_NE(body["assessmentDate"], "0001-01-01T00:00:00Z");
  EXPECT_THAT(disabler_->Calls(), ElementsAre("req-42"));
  EXPECT_THAT(log_->Messages("ERROR"), ElementsAre("ASSESSMENT_ERROR failed to execute assessment: "
                                                   "failed to extract installed patches: exec: signal: killed"));
  EXPECT_THAT(log_->Messages("DEBUG"), ::testing::Contains("error while performing assessment : "
                                                           "failed to extract installed patches: exec: signal: killed"));

  // The same kind of failure without the kill text leaves timedOut false.
  agent_->assess = [] {
    return base::Result<patching::PatchDetails>(base::NewError("failed to extract missing patches: boom"));
  };
  body = Reply(Make()(Request()));
  EXPECT_EQ(body["executionContext"]["timedOut"], false);
}

// Both the assessment's reply and its failure reply are dated by the
// handler's clock, in UTC whatever offset the clock's time carries.
TEST_F(AssessmentTest, AssessmentDateIsTheClocksTime) {
  struct Case {
    std::string name;
    base::Result<patching::PatchDetails> lists;
    base::Time now;
    std::string date;
  };
  // 1709705228 is exactly 86400 seconds after the first case, so the two dates differ by one day;
  // zero nanoseconds print no fraction.
  const std::vector<Case> cases = {
      {"Assessed", AgentLists(), base::Time::FromUnix(1709618828, 500000000), "2024-03-05T06:07:08.5Z"},
      {"AgentFailed", base::NewError("failed to extract installed patches: boom"),
       base::Time::FromUnix(1709705228, 0, 3600), "2024-03-06T06:07:08Z"},
  };
  for (const Case& c : cases) {
    // Captures the case's result by value, so the agent returns a copy on each call.
    agent_->assess = [lists = c.lists] { return lists; };
    now_ = c.now;
    const json body = Reply(Make()(Request()));
    EXPECT_EQ(body["assessmentDate"], c.date) << c.name;
  }
}

TEST_F(AssessmentTest, TimeOutReply) {
  // Shared with the work, which may run on after this test has its answer.
  auto block = std::make_shared<std::atomic<bool>>(true);
  // The agent blocks until the test clears the flag, so the work outlives the time limit.
  agent_->assess = [block] {
    while (*block) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return AgentLists();
  };
  // A timeout header of 1 lets the limit run out while the agent is still blocked.
  json body = Reply(Make()(Request("1")));
  // The time-out reply holds only the execution context, with timedOut true and no patch lists.
  EXPECT_EQ(body_, R"({"executionContext":{"executionError":"","execDurationMillis":0,"timedOut":true}})");
  EXPECT_THAT(log_->Messages("DEBUG"),
              ::testing::Contains("send response for /os-patching/assessment: " + body_));
  // The work is still running: no disabler yet.
  EXPECT_THAT(disabler_->Calls(), IsEmpty());
  *block = false;
  // Waits up to 400 × 5 ms, about two seconds, for the released work to reach the disabler.
  for (int i = 0; i < 400 && disabler_->Calls().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_THAT(disabler_->Calls(), ElementsAre("req-42"));
}

// Fails in the time limit itself, before any work runs, so the route's own catch logs the panic
// with only its Handle step.
class ThrowingTimeHandler final : public HandlingTimeController {
 public:
  protocol::RouteResult WithTimeout(const std::string&, const TimeoutHeader&, const protocol::Request&,
                                    const protocol::HandleRoute&, const protocol::HandleRoute&) override {
    throw std::runtime_error("boom");
  }
};

TEST_F(AssessmentTest, UnexpectedFailureIsCaughtAndLogged) {
  auto result = Make(std::make_shared<ThrowingTimeHandler>())(Request());
  EXPECT_FALSE(result.reply() != nullptr);
  EXPECT_FALSE(result.error());
  ASSERT_EQ(log_->Messages("ERROR").size(), 1u);
  // The trail names only the route's entry step, because no work step ran.
  EXPECT_EQ(log_->Messages("ERROR")[0],
            "OS_PATCHING_ASSESSMENT_PANIC Panic occurred, Recovered: boom, Stack Trace:in handler.Assessment.Handle");
  EXPECT_EQ(log_->Records()[0].txid, "req-42");
}

// A failure inside the work unwinds on the time limit's own task: the panic
// line comes from there, names the failure and the steps it unwound, and the
// route answers with neither a reply nor an error.
TEST_F(AssessmentTest, FailureInsideTheTimedWorkIsLoggedFromItsTask) {
  agent_->assess = ThrowFromTheAgent;
  auto result = Make()(Request());
  EXPECT_FALSE(result.reply() != nullptr);
  EXPECT_FALSE(result.error());
  // Only one panic line: the disabler succeeds here, so the work's failure is the only one logged.
  const std::vector<fakes::LogRecord> panics = log_->Records("ERROR");
  ASSERT_EQ(panics.size(), 1u);
  EXPECT_EQ(panics[0].message,
            "OS_PATCHING_ASSESSMENT_PANIC Panic occurred, Recovered: vector::reserve, Stack Trace:"
            "in handler.Assessment.getAssessmentResponse\\n"
            "called from handler.Assessment.handleAssessment\\n"
            "called from handler.Assessment.Handle");
  EXPECT_EQ(panics[0].txid, "req-42");
  EXPECT_NE(panics[0].thread, std::this_thread::get_id());
  // The reboot disabler still ran as the work unwound.
  EXPECT_THAT(disabler_->Calls(), ElementsAre("req-42"));
}

// The disabler runs on the way out of the work; its own unexpected failure
// is logged as the route's panic line and changes nothing else: the reply of
// a finished assessment goes out, and a failure of the work that is already
// unwinding still reaches the route's catch with its own trail.
TEST_F(AssessmentTest, DisablerFailureChangesNeitherTheReplyNorTheWorksFailure) {
  const std::string disabler_panic =
      "OS_PATCHING_ASSESSMENT_PANIC Panic occurred, Recovered: disabler boom, Stack Trace:"
      "in handler.Assessment.disableReboots";
  // Both cases make the disabler throw; they differ only in whether the work throws first.
  struct Case {
    bool work_throws;
    bool replies;
    std::vector<std::string> panics;
  } cases[] = {
      {false, true, {disabler_panic}},
      {true,
       false,
       {disabler_panic,
        "OS_PATCHING_ASSESSMENT_PANIC Panic occurred, Recovered: vector::reserve, Stack Trace:"
        "in handler.Assessment.getAssessmentResponse\\n"
        "called from handler.Assessment.handleAssessment\\n"
        "called from handler.Assessment.Handle"}},
  };
  for (const Case& c : cases) {
    // A fresh log for each case, taken up by Make, so each case's panic lines are compared on
    // their own.
    log_ = std::make_shared<fakes::RecordingLog>();
    agent_->assess = c.work_throws ? ThrowFromTheAgent : AgentLists;
    disabler_->throws = true;
    auto result = Make()(Request());
    EXPECT_FALSE(result.error());
    if (c.replies) {
      EXPECT_EQ(Reply(result)["executionContext"]["executionError"], "");
    } else {
      EXPECT_FALSE(result.reply() != nullptr);
    }
    // The disabler's panic comes first, because it is logged on the way out, before the work's
    // failure reaches the route's catch.
    EXPECT_EQ(log_->Messages("ERROR"), c.panics) << "work throws: " << c.work_throws;
  }
  // One disabler call per case, each recorded before the disabler threw.
  EXPECT_THAT(disabler_->Calls(), ElementsAre("req-42", "req-42"));
}

}  // namespace
}  // namespace handler
