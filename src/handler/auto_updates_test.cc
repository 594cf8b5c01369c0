/*
 * Drives the auto-updates route end to end through RouteHandler, with a recording policy worker
 * and a recording log, and checks what reaches the worker, the fixed 204 reply and the log lines.
 * Each request carries its task input as base64 JSON, in a header or in the body. The fixture
 * builds a fresh OSAutoUpdates on every Serve call from the current cfg_, log_ and worker_, so a
 * test that swaps log_ must do so before serving. Bad input must come back as a 400 error reply
 * without the worker being called, and a throw inside the worker must produce neither a reply nor
 * an error.
 */
#include "src/handler/auto_updates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "common/base/base64.h"
#include "common/plugin/protocol/byte_stream.h"
#include "tests/fakes/logger/recording_log.h"

namespace handler {
namespace {

using ::testing::ElementsAre;

// Records what the route hands to the policy worker.
class RecordingWorker final : public interfaces::OSAutoUpdatesHandler {
 public:
  // Each call is kept as the txid followed by "auto" or "-", then "check" or "-". A call on tx-1
  // with only EnableCheckUpdates set reads "tx-1 - check".
  void Handle(const std::string& txid, const patching::OSPatchingAutoUpdatesInputMessage& m) override {
    // Setting fail makes the route's work throw, which the route turns into its panic log line.
    if (fail) throw std::runtime_error("worker blew up");
    calls.push_back(txid + (m.EnableAutoUpdates ? " auto" : " -") + (m.EnableCheckUpdates ? " check" : " -"));
  }
  bool fail = false;
  std::vector<std::string> calls;
};

std::string Body(const protocol::Response& r) { return protocol::ReadAll(*r.Body).value(); }

protocol::Request RequestWithInput(const std::string& input) {
  protocol::Request r;
  // The request id becomes the txid that the worker call, the log and the reply's TransactionID
  // carry.
  r.Headers.SetKeyValue("X-Request-Id", "tx-1");
  r.Headers.SetKeyValue("Vantorel-Plugin-Task-Input", input);
  return r;
}

class OSAutoUpdatesTest : public ::testing::Test {
 protected:
  // ReadRequest logs this path in its first INFO line.
  OSAutoUpdatesTest() { cfg_.PluginPath.AutoUpdates = "/os-patching/autoUpdates"; }
  protocol::RouteResult Serve(const protocol::Request& r) {
    return RouteHandler(log_, std::make_shared<OSAutoUpdates>(cfg_, log_, worker_))(r);
  }

  config::OsPatchingPluginConfig cfg_;
  std::shared_ptr<fakes::RecordingLog> log_ = std::make_shared<fakes::RecordingLog>();
  std::shared_ptr<RecordingWorker> worker_ = std::make_shared<RecordingWorker>();
};

TEST_F(OSAutoUpdatesTest, FlagsReachTheWorkerAndTheReplyIsFixed) {
  struct Case {
    const char* json;
    const char* call;
    const char* logged;
  } cases[] = {
      {R"({"enableAutoUpdates":true,"enableCheckUpdates":false})", "tx-1 auto -", "{true false}"},
      {R"({"enableAutoUpdates":false,"enableCheckUpdates":true})", "tx-1 - check", "{false true}"},
      {R"({"enableAutoUpdates":true,"enableCheckUpdates":true})", "tx-1 auto check", "{true true}"},
      {R"({})", "tx-1 - -", "{false false}"},
  };
  for (const Case& c : cases) {
    // The worker is shared across cases, so its calls are cleared. A fresh log then replaces the
    // old one before Serve builds the route around it.
    worker_->calls.clear();
    log_ = std::make_shared<fakes::RecordingLog>();
    const protocol::RouteResult served = Serve(RequestWithInput(base::Base64Encode(c.json)));
    ASSERT_FALSE(served.error()) << served.error().Text();
    const protocol::Response* reply = served.reply();
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->Status, 204);
    EXPECT_EQ(Body(*reply), "OS AUTO UPDATES");
    EXPECT_EQ(reply->Headers.GetKeyValue("Content-Type"), "text/json");
    // A success reply names no broker path and asks for no persistence, unlike the error replies
    // in the next test.
    EXPECT_FALSE(reply->Headers.Has("Vantorel-Plugin-Broker-Path"));
    EXPECT_FALSE(reply->Headers.Has("Vantorel-Plugin-Persist-Data"));
    EXPECT_EQ(reply->TransactionID, "tx-1");
    EXPECT_THAT(worker_->calls, ElementsAre(c.call));
    // Three INFO lines per request: the path, the decoded flags, and completion after the worker
    // returns. An empty object logs as {false false} because flags it leaves out stay false.
    EXPECT_THAT(log_->Messages("INFO"),
                ElementsAre("received request with path /os-patching/autoUpdates",
                            std::string("received request with inputMessage: ") + c.logged,
                            "executed auto updates request"));
  }
}

TEST_F(OSAutoUpdatesTest, BadInputIsAnErrorReplyAndTheWorkerIsNotCalled) {
  const std::string not_json = base::Base64Encode("hello");
  const std::string wrong_type = base::Base64Encode(R"({"enableAutoUpdates":"yes"})");
  struct Case {
    std::string input;
    std::string error;
  } cases[] = {
      {"", "empty task input"},
      {"%%%", "failed to decode base64 task input: %%%, error illegal base64 data at input byte 0"},
      {not_json, "failed to unmarshal task input: " + not_json +
                     ", decoded task input: hello, error invalid character 'h' looking for beginning of value"},
      {wrong_type, "failed to unmarshal task input: " + wrong_type +
                       R"(, decoded task input: {"enableAutoUpdates":"yes"}, error json: cannot unmarshal string )"
                       "into Go struct field OSPatchingAutoUpdatesInputMessage.enableAutoUpdates of type bool"},
  };
  // Each failure is checked in three places: the returned error, the 400 reply's body, and one
  // ERROR line that wraps the same text.
  for (const Case& c : cases) {
    log_ = std::make_shared<fakes::RecordingLog>();
    const protocol::RouteResult served = Serve(RequestWithInput(c.input));
    const base::Error& err = served.error();
    const protocol::Response* reply = served.reply();
    ASSERT_TRUE(err) << c.input;
    EXPECT_EQ(err.Text(), c.error);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->Status, 400);
    EXPECT_EQ(Body(*reply), c.error);
    EXPECT_EQ(reply->Headers.GetKeyValue("Vantorel-Plugin-Broker-Path"), "/errors");
    EXPECT_EQ(reply->Headers.GetKeyValue("Vantorel-Plugin-Persist-Data"), "true");
    EXPECT_THAT(log_->Messages("ERROR"), ElementsAre("HANDLE_AUTO_UPDATES_ERROR failed to read request: " + c.error));
  }
  // Checked once after all cases, because no bad input may reach the worker.
  EXPECT_TRUE(worker_->calls.empty());
}

TEST_F(OSAutoUpdatesTest, InputFromTheBodyWhenNoHeader) {
  protocol::Request r;
  // With no task input header, the input is read from the body.
  r.Body = protocol::MakeStringSource(base::Base64Encode(R"({"enableCheckUpdates":true})"));
  const protocol::RouteResult served = Serve(r);
  ASSERT_FALSE(served.error()) << served.error().Text();
  const protocol::Response* reply = served.reply();
  // With no X-Request-Id header the txid is empty, so the recorded call starts with a blank.
  EXPECT_THAT(worker_->calls, ElementsAre(" - check"));
  EXPECT_FALSE(reply->Headers.Has("X-Request-Id"));
}

TEST_F(OSAutoUpdatesTest, UnexpectedFailureGivesNeitherReplyNorError) {
  worker_->fail = true;
  const protocol::RouteResult served = Serve(RequestWithInput(base::Base64Encode("{}")));
  const base::Error& err = served.error();
  const protocol::Response* reply = served.reply();
  // The throw is caught and logged rather than surfaced, so the caller gets no reply and no error.
  EXPECT_EQ(reply, nullptr);
  EXPECT_FALSE(err);
  const auto errors = log_->Messages("ERROR");
  ASSERT_EQ(errors.size(), 1u);
  // Only the start of the panic line is fixed, since the stack trace after it varies. rfind at
  // position 0 makes this a prefix match; note the lower-case "trace" here.
  EXPECT_EQ(errors[0].rfind("OS_PATCHING_AUTO_UPDATES_PANIC Panic occurred, Recovered: worker blew up, Stack trace:", 0),
            0u)
      << errors[0];
}

}  // namespace
}  // namespace handler
