/*
 * Tests the parsing of the execution-timeout header and TimeoutHandler::WithTimeout: which reply
 * comes back when the work finishes first, fails, throws inside Guarded or outlives the limit, and
 * which WARN and DEBUG lines get logged. A recording log captures each line for comparison, and
 * each run reads the header once and passes it in, as a route does.
 */
#include "src/handler/timeout.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/base/one_shot.h"
#include "src/handler/route.h"
#include "tests/fakes/logger/recording_log.h"

namespace handler {
namespace {

using namespace std::chrono_literals;

// A sign is optional and anything but digits fails; a value beyond the 32-bit range clamps to the
// nearest bound with ok false, e.g. "2147483648" gives 2147483647 and "-5000000000" the minimum,
// and a 23-digit string stops accumulating once past 2^32, so it cannot overflow int64.
TEST(ParseTimeoutSecondsTest, SignedDecimalsInThe32BitRange) {
  struct Case {
    const char* value;
    int32_t want;
    bool ok;
  } cases[] = {
      {"30", 30, true},          {"0", 0, true},           {"-5", -5, true},
      {"+7", 7, true},           {"", 0, false},           {"abc", 0, false},
      {"1.5", 0, false},         {" 30", 0, false},        {"30s", 0, false},
      {"-", 0, false},           {"2147483647", 2147483647, true},
      {"2147483648", 2147483647, false},                   {"-2147483649", -2147483647 - 1, false},
      {"99999999999999999999999", 2147483647, false},     {"-5000000000", -2147483647 - 1, false},
      {"-99999999999999999999999", -2147483647 - 1, false},
  };
  for (const auto& c : cases) {
    // ok starts true, so each failing case shows that the parser resets it to false.
    bool ok = true;
    EXPECT_EQ(ParseTimeoutSeconds(c.value, &ok), c.want) << c.value;
    EXPECT_EQ(ok, c.ok) << c.value;
  }
}

class WithTimeoutTest : public ::testing::Test {
 protected:
  // Request id "t1"; a null timeout leaves the header absent, which parses as invalid.
  static protocol::Request RequestWith(const char* timeout) {
    protocol::Request r;
    r.Headers.SetKeyValue("X-Request-Id", "t1");
    if (timeout != nullptr) r.Headers.SetKeyValue("Plugin-Execution-Timeout", timeout);
    return r;
  }
  // The limit as a route runs it, the header read once from the request.
  static protocol::RouteResult Run(HandlingTimeController& limit, const char* timeout,
                                   const protocol::HandleRoute& work, const protocol::HandleRoute& on_timeout) {
    const protocol::Request request = RequestWith(timeout);
    return limit.WithTimeout("t1", ReadTimeoutHeader(request), request, work, on_timeout);
  }
  // Sleeps for `delay`, then answers an empty reply with `status`; 504 marks the time-out handler
  // in these tests.
  static protocol::HandleRoute Replying(int status, std::chrono::milliseconds delay = 0ms) {
    return [status, delay](const protocol::Request&) -> protocol::RouteResult {
      std::this_thread::sleep_for(delay);
      protocol::Response r;
      r.Status = status;
      return r;
    };
  }

  std::shared_ptr<fakes::RecordingLog> log_ = std::make_shared<fakes::RecordingLog>();
};

TEST_F(WithTimeoutTest, WorkThatFinishesFirstAnswers) {
  TimeoutHandler limit(log_, 5s);
  // The valid 30 s header overrides the configured 5 s, and the work answers at once, so neither
  // the warning nor the time-out debug line appears.
  const protocol::RouteResult served = Run(limit, "30", Replying(200), Replying(504));
  ASSERT_FALSE(served.error()) << served.error().Text();
  const protocol::Response* reply = served.reply();
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply->Status, 200);
  EXPECT_TRUE(log_->Messages("WARN").empty());
  EXPECT_TRUE(log_->Messages("DEBUG").empty());
}

TEST_F(WithTimeoutTest, WorkErrorPassesThroughWithoutReply) {
  TimeoutHandler limit(log_, 5s);
  const base::Error boom = base::NewError("boom");
  // "0" is valid but zero, so the configured 5 s applies; the work returns a 400 reply together
  // with an error, and only the error comes back.
  const protocol::RouteResult served = Run(
      limit, "0",
      [boom](const protocol::Request&) -> protocol::RouteResult {
        protocol::Response r;
        r.Status = 400;
        return {r, boom};
      },
      Replying(504));
  const base::Error& err = served.error();
  const protocol::Response* reply = served.reply();
  EXPECT_TRUE(err.Is(boom));
  EXPECT_EQ(reply, nullptr);
}

TEST_F(WithTimeoutTest, GuardedWorkThatThrowsAnswersWithNeitherReplyNorError) {
  TimeoutHandler limit(log_, 5s);
  const PanicLine panic{"X_PANIC", "Panic occurred, Recovered: %v, Stack trace: %s", "route.Handle"};
  const protocol::RouteResult served = Run(
      limit, "30", Guarded(log_, "t1", panic, []() -> protocol::RouteResult { throw std::runtime_error("boom"); }),
      Replying(504));
  // The throw is caught inside the guarded work, so WithTimeout sees neither an error nor a reply,
  // and the single ERROR line carries the exception text and the stack-trace text.
  ASSERT_FALSE(served.error());
  const protocol::Response* reply = served.reply();
  EXPECT_EQ(reply, nullptr);
  const auto errors = log_->Messages("ERROR");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "X_PANIC Panic occurred, Recovered: boom, Stack trace: in route.Handle");
}

// A negative limit has passed already, however far back: the time-out reply
// comes at once, with the limit's line (the 32-bit range's bound beyond it,
// after the warning about the value).
TEST_F(WithTimeoutTest, NegativeLimitsAnswerAtOnce) {
  struct Case {
    const char* value;
    std::vector<std::string> warn;
    const char* debug;
  } cases[] = {
      {"-3", {}, "processing time exceeded timeout of -3 seconds"},
      {"-2000000000", {}, "processing time exceeded timeout of -2000000000 seconds"},
      {"-5000000000", {"Plugin-Execution-Timeout header is invalid: -5000000000"},
       "processing time exceeded timeout of -2147483648 seconds"},
  };
  for (const Case& c : cases) {
    // A fresh log for each case, so each case's WARN and DEBUG lines are checked on their own.
    log_ = std::make_shared<fakes::RecordingLog>();
    TimeoutHandler limit(log_, 60s);
    const auto start = std::chrono::steady_clock::now();
    // The work would sleep 30 s; an answer well under 10 s shows that the negative deadline had
    // already passed.
    const protocol::RouteResult served = Run(limit, c.value, Replying(200, 30s), Replying(504));
    const protocol::Response* reply = served.reply();
    ASSERT_NE(reply, nullptr) << c.value;
    EXPECT_EQ(reply->Status, 504) << c.value;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << c.value;
    EXPECT_EQ(log_->Messages("WARN"), c.warn) << c.value;
    EXPECT_EQ(log_->Messages("DEBUG"), std::vector<std::string>{c.debug}) << c.value;
  }
}

TEST_F(WithTimeoutTest, WorkThatOutlivesTheHeaderLimitIsReplacedByTheTimeoutHandler) {
  TimeoutHandler limit(log_, 60s);
  // Shared with the work, which runs on after this test has its answer.
  auto work_done = std::make_shared<base::OneShot<bool>>();
  const auto start = std::chrono::steady_clock::now();
  const protocol::RouteResult served = Run(
      limit, "1",
      [work_done](const protocol::Request&) -> protocol::RouteResult {
        // The sleep outlasts the 1 s header limit but not the 60 s configured one, so only the
        // header's limit can cut it short.
        std::this_thread::sleep_for(2500ms);
        work_done->Set(true);
        return protocol::Response{};
      },
      Replying(504));
  const base::Error& err = served.error();
  const protocol::Response* reply = served.reply();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(err);
  EXPECT_EQ(reply->Status, 504);
  // The time-out handler answered at the 1 s deadline, well before the work's 2.5 s sleep ends.
  EXPECT_GE(elapsed, 950ms);
  EXPECT_LT(elapsed, 2000ms);
  // Waiting until now returns at once, so this only checks that the work has not set its flag yet.
  EXPECT_FALSE(work_done->WaitUntil(std::chrono::steady_clock::now()).has_value());  // still running
  EXPECT_EQ(log_->Messages("DEBUG"), std::vector<std::string>{"processing time exceeded timeout of 1 seconds"});
  // Not cancelled: it ends by itself, however long a loaded machine takes.
  EXPECT_TRUE(work_done->WaitUntil(std::chrono::steady_clock::now() + 60s).has_value());
}

// An absent header counts as invalid too and warns with an empty value.
TEST_F(WithTimeoutTest, InvalidHeaderWarnsAndUsesTheConfiguredLimit) {
  struct Case {
    const char* header;  // null: absent
    const char* warn;
  } cases[] = {
      {nullptr, "Plugin-Execution-Timeout header is invalid: "},
      {"abc", "Plugin-Execution-Timeout header is invalid: abc"},
      {"1.5", "Plugin-Execution-Timeout header is invalid: 1.5"},
      // Format directives in the value are logged as they came.
      {"%s%n%d%%", "Plugin-Execution-Timeout header is invalid: %s%n%d%%"},
      {"%v %q 100%", "Plugin-Execution-Timeout header is invalid: %v %q 100%"},
  };
  for (const auto& c : cases) {
    log_ = std::make_shared<fakes::RecordingLog>();
    // With the header unusable, the configured 300 ms applies, so the 3 s work is replaced by the
    // 504 handler.
    TimeoutHandler limit(log_, 300ms);
    const protocol::RouteResult served = Run(limit, c.header, Replying(200, 3s), Replying(504));
    const protocol::Response* reply = served.reply();
    EXPECT_EQ(reply->Status, 504);
    EXPECT_EQ(log_->Messages("WARN"), std::vector<std::string>{c.warn});
    // The configured 300 ms reads as 0 whole seconds.
    EXPECT_EQ(log_->Messages("DEBUG"), std::vector<std::string>{"processing time exceeded timeout of 0 seconds"});
    // Log lines carry the txid passed to WithTimeout.
    EXPECT_EQ(log_->Records().front().txid, "t1");
  }
}

}  // namespace
}  // namespace handler
