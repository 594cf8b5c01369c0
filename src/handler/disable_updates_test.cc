/*
 * Checks the disable route through RouteHandler. The worker receives both flags off even when the
 * request carries task input. A throw inside the worker becomes the route's panic log line with no
 * reply. A missing worker yields a 500 error reply. Each test builds its own log, worker and
 * route, since there is no fixture.
 */
#include "src/handler/disable_updates.h"

#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/plugin/protocol/byte_stream.h"
#include "tests/fakes/logger/recording_log.h"

namespace handler {
namespace {

using ::testing::ElementsAre;

// Keeps each call as the txid plus "auto" or "-" and "check" or "-". A disable on tx-2 must read
// "tx-2 - -".
class RecordingWorker final : public interfaces::OSAutoUpdatesHandler {
 public:
  void Handle(const std::string& txid, const patching::OSPatchingAutoUpdatesInputMessage& m) override {
    calls.push_back(txid + (m.EnableAutoUpdates ? " auto" : " -") + (m.EnableCheckUpdates ? " check" : " -"));
  }
  std::vector<std::string> calls;
};

TEST(DisableOSUpdatesTest, SwitchesBothOffIgnoringInput) {
  auto log = std::make_shared<fakes::RecordingLog>();
  auto worker = std::make_shared<RecordingWorker>();
  const protocol::HandleRoute route = RouteHandler(log, std::make_shared<DisableOSUpdates>(log, worker));
  protocol::Request r;
  r.Headers.SetKeyValue("X-Request-Id", "tx-2");
  // A non-empty task input that the route must not read; the expected call still has both flags
  // off.
  r.Headers.SetKeyValue("Vantorel-Plugin-Task-Input", "eyJlbmFibGVBdXRvVXBkYXRlcyI6dHJ1ZX0=");
  const protocol::RouteResult served = route(r);
  ASSERT_FALSE(served.error()) << served.error().Text();
  const protocol::Response* reply = served.reply();
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply->Status, 204);
  EXPECT_EQ(protocol::ReadAll(*reply->Body).value(), "DISABLE OS UPDATES");
  EXPECT_FALSE(reply->Headers.Has("Vantorel-Plugin-Broker-Path"));
  // The request id comes back as a reply header.
  EXPECT_EQ(reply->Headers.GetKeyValue("X-Request-Id"), "tx-2");
  EXPECT_THAT(worker->calls, ElementsAre("tx-2 - -"));
  // Exactly two INFO lines are expected, one before and one after the worker runs.
  EXPECT_THAT(log->Messages("INFO"),
              ElementsAre("received auto update disable request", "executed disable auto updates request"));
}

class ThrowingWorker final : public interfaces::OSAutoUpdatesHandler {
 public:
  void Handle(const std::string&, const patching::OSPatchingAutoUpdatesInputMessage&) override {
    throw std::runtime_error("worker blew up");
  }
};

// The route's own spelling of the panic line: capital T, a blank after the colon.
TEST(DisableOSUpdatesTest, UnexpectedFailureIsThePanicLineAndNoReply) {
  auto log = std::make_shared<fakes::RecordingLog>();
  const protocol::HandleRoute route =
      RouteHandler(log, std::make_shared<DisableOSUpdates>(log, std::make_shared<ThrowingWorker>()));
  protocol::Request r;
  r.Headers.SetKeyValue("X-Request-Id", "tx-4");
  const protocol::RouteResult served = route(r);
  const base::Error& err = served.error();
  const protocol::Response* reply = served.reply();
  EXPECT_FALSE(err);
  EXPECT_EQ(reply, nullptr);
  const auto errors = log->Records("ERROR");
  ASSERT_EQ(errors.size(), 1u);
  // The whole line is compared. The trace holds only the route's own frame, since Disable opens no
  // trace step, and the record keeps the request's txid.
  EXPECT_EQ(errors[0].message, "OS_PATCHING_DISABLE_UPDATES_PANIC Panic occurred, Recovered: worker blew up, "
                               "Stack Trace: in handler.DisableOSUpdates.Handle");
  EXPECT_EQ(errors[0].txid, "tx-4");
}

TEST(DisableOSUpdatesTest, WithoutWorkerNotImplemented) {
  auto log = std::make_shared<fakes::RecordingLog>();
  // With no worker, the route takes its not-implemented branch.
  const protocol::HandleRoute route = RouteHandler(log, std::make_shared<DisableOSUpdates>(log, nullptr));
  protocol::Request r;
  r.Headers.SetKeyValue("X-Request-Id", "tx-3");
  const protocol::RouteResult served = route(r);
  const base::Error& err = served.error();
  const protocol::Response* reply = served.reply();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "not implemented for current os");
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply->Status, 500);
  EXPECT_EQ(reply->Headers.GetKeyValue("Vantorel-Plugin-Broker-Path"), "/errors");
  EXPECT_EQ(protocol::ReadAll(*reply->Body).value(), "not implemented for current os");
  const auto records = log->Records();
  ASSERT_FALSE(records.empty());
  // The last record is the debug line, which carries the fixed "debug transaction" id instead of
  // tx-3. The response text in its middle is not pinned down, so only its start and its error
  // suffix are checked.
  EXPECT_EQ(records.back().txid, "debug transaction");
  EXPECT_EQ(records.back().message.rfind("create error response: ", 0), 0u);
  EXPECT_NE(records.back().message.find(". error: not implemented for current os"), std::string::npos);
}

}  // namespace
}  // namespace handler
