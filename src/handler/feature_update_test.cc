/*
 * Exercises the feature-update route through RouteHandler with a fake updater that can block, fail
 * or throw, a recording log and a fixed clock. The fixture builds a new route on every Serve from
 * the current updater_, log_ and now_, and sets request id tx-9 plus a Plugin-Execution-Timeout
 * header when one is given. A value of "-1" is a limit already past, so the time-out record is the
 * reply while the blocked work still runs. A timed-out work finishes on another thread and logs
 * its own reply later, so tests release the updater and then poll the DEBUG log for that reply
 * before moving on.
 */
#include "src/handler/feature_update.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/base/base64.h"
#include "common/plugin/protocol/byte_stream.h"
#include "tests/fakes/logger/recording_log.h"

namespace handler {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// When blocked is set, Record holds the work until Release, so a test can keep it running past its
// time limit. Both calls return error as their result.
class FakeUpdater final : public featureupdate::FeatureUpdater {
 public:
  base::Error Finalize(const std::string& txid, const patching::OSPatchingMailboxMetadata& m) override {
    return Record("finalize " + txid + " " + m.UpdateID.ToString());
  }
  base::Error Install(const std::string& txid, const patching::OSPatchingMailboxMetadata& m) override {
    // Only Install throws, and it does so before recording, so a throwing run leaves no call
    // behind.
    if (throws) throw std::runtime_error("updater exploded");
    return Record("install " + txid + " " + m.UpdateID.ToString());
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mu);
    blocked = false;
    cv.notify_all();
  }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(mu);
    return calls;
  }

  base::Error error;
  bool blocked = false;
  bool throws = false;

 private:
  // The call is recorded before waiting, so Calls shows it even while the work is held.
  base::Error Record(std::string call) {
    std::unique_lock<std::mutex> lock(mu);
    calls.push_back(std::move(call));
    cv.wait(lock, [this] { return !blocked; });
    return error;
  }
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> calls;
};

// Install metadata with an upper-case execution id and a KB article id. The replies expect the id
// in lower case.
constexpr char kMetadataInstall[] =
    R"({"update_id":"11111111-2222-4333-8444-555555555555","execution_id":"AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE","kb_article_id":"KB1","feature_update":true})";
// Finalize metadata has no kb_article_id, which is why the TaskInput line checked after the loop
// ends with an empty KBArticleID.
constexpr char kMetadataFinalize[] =
    R"({"update_id":"11111111-2222-4333-8444-555555555555","execution_id":"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee","feature_update_finalization":true})";

std::string Input(const std::string& metadata) {
  patching::OSInstallationInputMessage m;
  // The message carries a different execution id of its own, to show the record takes the
  // metadata's.
  m.ExecutionID = "not-the-one";
  m.Metadata = metadata;
  return base::Base64Encode(patching::Encode(m));
}

std::string QuotedJson(const std::string& text) {
  patching::OSInstallationInputMessage m;
  m.Metadata = text;
  const std::string json = patching::Encode(m);
  // 11 is the length of "metadata": with its quotes and colon. The slice then drops the final
  // character, so it yields the encoded metadata value only when that field comes last in the
  // object.
  const size_t start = json.find("\"metadata\":") + 11;
  return json.substr(start, json.size() - start - 1);
}

class FeatureUpdateTest : public ::testing::Test {
 protected:
  FeatureUpdateTest() {
    cfg_.PluginPath.FeatureUpdate = "/os-patching/featureUpdate";
    cfg_.AgentPath.FeatureUpdateInstall = "/agent/featureUpdate";
    cfg_.FeatureUpdateTimeout = std::chrono::hours(1);
  }
  // The clock lambda captures now_ by value when the route is built, so now_ must be set before
  // Serve.
  protocol::RouteResult Serve(const std::string& input, const char* timeout = nullptr) {
    const protocol::HandleRoute route = RouteHandler(log_, std::make_shared<FeatureUpdate>(
        FeatureUpdateOptions{.cfg = cfg_,
                             .logger = log_,
                             .updater = updater_,
                             .time_handler = NewTimeoutHandler(log_, cfg_.FeatureUpdateTimeout),
                             .clock = [now = now_] { return now; }}));
    protocol::Request r;
    r.Headers.SetKeyValue("X-Request-Id", "tx-9");
    r.Headers.SetKeyValue("Vantorel-Plugin-Task-Input", input);
    if (timeout) r.Headers.SetKeyValue("Plugin-Execution-Timeout", timeout);
    return route(r);
  }
  static std::string Body(const protocol::Response& r) { return protocol::ReadAll(*r.Body).value(); }
  // How many replies the handler has logged as sent.
  size_t Replies() const {
    size_t n = 0;
    // rfind at position 0 is a prefix test, and each sent record logs one such DEBUG line.
    for (const std::string& m : log_->Messages("DEBUG")) n += m.rfind("send response for /featureUpdate: ", 0) == 0;
    return n;
  }

  config::OsPatchingPluginConfig cfg_;
  std::shared_ptr<fakes::RecordingLog> log_ = std::make_shared<fakes::RecordingLog>();
  std::shared_ptr<FakeUpdater> updater_ = std::make_shared<FakeUpdater>();
  base::Time now_ = base::Time::FromUnix(1709618828, 500000000);
};

TEST_F(FeatureUpdateTest, PhaseChosenByFinalizationFlag) {
  struct Case {
    const char* metadata;
    const char* call;
    const char* status;
    const char* phase;
  } cases[] = {
      {kMetadataInstall, "install tx-9 11111111-2222-4333-8444-555555555555", "Success", "installation"},
      {kMetadataFinalize, "finalize tx-9 11111111-2222-4333-8444-555555555555", "Ended", "finalization"},
  };
  for (const Case& c : cases) {
    updater_ = std::make_shared<FakeUpdater>();
    log_ = std::make_shared<fakes::RecordingLog>();
    // A limit of 30 lets the unblocked work finish first, so the reply is the work's own record.
    const protocol::RouteResult served = Serve(Input(c.metadata), "30");
    ASSERT_FALSE(served.error()) << served.error().Text();
    const protocol::Response* reply = served.reply();
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->Status, 200);
    EXPECT_EQ(reply->Headers.GetKeyValue("Vantorel-Plugin-Broker-Path"), "/agent/featureUpdate");
    EXPECT_EQ(reply->Headers.GetKeyValue("Vantorel-Plugin-Persist-Data"), "true");
    const std::string body = Body(*reply);
    EXPECT_THAT(body, HasSubstr(R"("executionID":"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee")"));
    EXPECT_THAT(body, HasSubstr(std::string(R"("status":")") + c.status + "\""));
    EXPECT_THAT(body, HasSubstr(R"("stderr":"")"));
    // The record's metadata is the input's metadata string, quoted exactly as the encoder quotes
    // it.
    EXPECT_THAT(body, HasSubstr("\"metadata\":" + QuotedJson(c.metadata)));
    EXPECT_THAT(updater_->Calls(), ElementsAre(c.call));
    const auto info = log_->Messages("INFO");
    // Four lines: the path, the TaskInput summary, started and finished. The TaskInput line
    // differs per case, so it is checked once after the loop.
    ASSERT_EQ(info.size(), 4u);
    EXPECT_EQ(info[0], "received request with path: /os-patching/featureUpdate");
    EXPECT_EQ(info[2], std::string("feature update ") + c.phase +
                           " for patch with id 11111111-2222-4333-8444-555555555555 has started");
    EXPECT_EQ(info[3], std::string("feature update ") + c.phase +
                           " for patch with id 11111111-2222-4333-8444-555555555555 has finished successfully");
  }
  // This log is from the last case, the finalization.
  EXPECT_EQ(log_->Messages("INFO")[1],
            "TaskInput for path:/os-patching/featureUpdate, executionID: aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee, "
            "updateID:11111111-2222-4333-8444-555555555555, KBArticleID:");
}

TEST_F(FeatureUpdateTest, FailedWorkIsAFailedRecordNotAnError) {
  // This error is returned by whichever phase runs; the reply stays 200 with a Failed record.
  updater_->error = base::NewError("not enough free space on system drive");
  const protocol::RouteResult served = Serve(Input(kMetadataInstall), "30");
  ASSERT_FALSE(served.error()) << served.error().Text();
  const protocol::Response* reply = served.reply();
  EXPECT_EQ(reply->Status, 200);
  const std::string body = Body(*reply);
  EXPECT_THAT(body, HasSubstr(R"("status":"Failed")"));
  EXPECT_THAT(body, HasSubstr(R"("stderr":"not enough free space on system drive")"));
  EXPECT_THAT(log_->Messages("ERROR"),
              ElementsAre("FEATURE_UPDATE_ERROR feature update installation for patch with id "
                          "11111111-2222-4333-8444-555555555555 has failed: not enough free space on system drive"));
}

// The work's record and the time-out record are both stamped by the
// handler's clock.
TEST_F(FeatureUpdateTest, RecordsAreStampedByTheClock) {
  struct Case {
    std::string name;
    const char* timeout;
    base::Time now;
    std::string stamp;
    size_t replies;  // the time-out's and, later, the work's own
  };
  // The second time is 86400 seconds after the first and falls on a whole second. So its stamp is
  // one day later and has no fraction.
  const std::vector<Case> cases = {
      {"WorkDone", "30", base::Time::FromUnix(1709618828, 500000000), "2024-03-05T06:07:08.5Z", 1},
      {"TimedOut", "-1", base::Time::FromUnix(1709705228, 0), "2024-03-06T06:07:08Z", 2},
  };
  for (const Case& c : cases) {
    updater_ = std::make_shared<FakeUpdater>();
    // Only the timed-out case holds the work, so the limit passes while it is still running.
    updater_->blocked = c.replies == 2;  // still working when the limit has passed
    now_ = c.now;
    const protocol::RouteResult served = Serve(Input(kMetadataInstall), c.timeout);
    const base::Error& err = served.error();
    const protocol::Response* reply = served.reply();
    // Released after the reply is taken, letting any held work end and log its own reply.
    updater_->Release();
    ASSERT_FALSE(err) << c.name;
    ASSERT_NE(reply, nullptr) << c.name;
    EXPECT_THAT(Body(*reply), HasSubstr("\"timestampUTC\":\"" + c.stamp + "\"")) << c.name;
    // A timed-out work runs on to its own reply, its last log line.
    for (int i = 0; i < 3000 && Replies() < c.replies; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // WorkDone expects one reply. TimedOut expects two: the time-out record first, then the
    // work's.
    EXPECT_EQ(Replies(), c.replies) << c.name;
    log_ = std::make_shared<fakes::RecordingLog>();
  }
}

TEST_F(FeatureUpdateTest, TimeOutAnswersWhileTheWorkGoesOn) {
  for (const char* metadata : {kMetadataInstall, kMetadataFinalize}) {
    updater_ = std::make_shared<FakeUpdater>();
    updater_->blocked = true;
    const protocol::RouteResult served = Serve(Input(metadata), "-1");  // a limit already passed
    const base::Error& err = served.error();
    const protocol::Response* reply = served.reply();
    ASSERT_FALSE(err);
    EXPECT_EQ(reply->Status, 200);
    const std::string body = Body(*reply);
    EXPECT_THAT(body, HasSubstr(R"("status":"Failed")"));
    // The time-out text follows the phase that the metadata selects.
    EXPECT_THAT(body, HasSubstr(metadata == kMetadataInstall
                                    ? R"("stderr":"feature update installation has exceeded timeout")"
                                    : R"("stderr":"feature update finalization has exceeded timeout")"));
    EXPECT_THAT(body, HasSubstr(R"("executionID":"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee")"));
    updater_->Release();  // the work was still running; let it end
    // Its own reply is its last log line: waiting for it keeps the work's
    // thread from running on past the test.
    for (int i = 0; i < 3000 && Replies() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Replies(), 2u);
    log_ = std::make_shared<fakes::RecordingLog>();
  }
}

// A failure inside the work unwinds on the time limit's own task and is
// logged there as the route's panic line; the route answers with neither.
TEST_F(FeatureUpdateTest, FailureInsideTheTimedWorkIsLoggedFromItsTask) {
  // Install throws, so the throw happens inside the timed work.
  updater_->throws = true;
  const protocol::RouteResult served = Serve(Input(kMetadataInstall), "30");
  const base::Error& err = served.error();
  const protocol::Response* reply = served.reply();
  EXPECT_EQ(reply, nullptr);
  EXPECT_FALSE(err);
  const std::vector<fakes::LogRecord> panics = log_->Records("ERROR");
  ASSERT_EQ(panics.size(), 1u);
  // The trace lists the inner TraceStep first and then the panic line's outer frame, joined by an
  // escaped newline.
  EXPECT_EQ(panics[0].message,
            "OS_PATCHING_FEATURE_UPDATES_PANIC Panic occurred, Recovered: updater exploded, Stack Trace: "
            "in handler.FeatureUpdate.handleFeatureUpdate\\ncalled from handler.FeatureUpdate.Handle");
  EXPECT_EQ(panics[0].txid, "tx-9");
  EXPECT_NE(panics[0].thread, std::this_thread::get_id());
}

TEST_F(FeatureUpdateTest, UnreadableInputIsAnErrorReplyAndNoWork) {
  struct Case {
    std::string input;
    std::string error;
  } cases[] = {
      {"", "unexpected end of JSON input"},
      {"%%%", "illegal base64 data at input byte 0"},
      {Input(""), "unexpected end of JSON input"},
      {Input("not json"), "invalid character 'o' in literal null (expecting 'u')"},
  };
  for (const Case& c : cases) {
    // No timeout header is sent, since reading fails before the time limit matters.
    const protocol::RouteResult served = Serve(c.input);
    const base::Error& err = served.error();
    const protocol::Response* reply = served.reply();
    ASSERT_TRUE(err) << c.input;
    EXPECT_EQ(err.Text(), c.error);
    // These error replies carry 500, not the 400 of the auto-updates route.
    EXPECT_EQ(reply->Status, 500);
    EXPECT_EQ(reply->Headers.GetKeyValue("Vantorel-Plugin-Broker-Path"), "/errors");
    EXPECT_EQ(Body(*reply), c.error);
  }
  // No case may reach the updater.
  EXPECT_TRUE(updater_->Calls().empty());
}

}  // namespace
}  // namespace handler
