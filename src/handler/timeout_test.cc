#include "src/handler/timeout.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "src/handler/route.h"
#include "src/handler/testing/recording_log.h"

namespace handler {
namespace {

using namespace std::chrono_literals;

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
    bool ok = true;
    EXPECT_EQ(ParseTimeoutSeconds(c.value, &ok), c.want) << c.value;
    EXPECT_EQ(ok, c.ok) << c.value;
  }
}

class WithTimeoutTest : public ::testing::Test {
 protected:
  protocol::Request RequestWith(const char* timeout) {
    protocol::Request r;
    r.Headers.SetKeyValue("X-Request-Id", "t1");
    if (timeout != nullptr) r.Headers.SetKeyValue("Plugin-Execution-Timeout", timeout);
    return r;
  }
  static protocol::HandleRoute Replying(int status, std::chrono::milliseconds delay = 0ms) {
    return [status, delay](const protocol::Request&) -> protocol::RouteResult {
      std::this_thread::sleep_for(delay);
      protocol::Response r;
      r.Status = status;
      return {r, {}};
    };
  }

  std::shared_ptr<testing::RecordingLog> log_ = std::make_shared<testing::RecordingLog>();
};

TEST_F(WithTimeoutTest, WorkThatFinishesFirstAnswers) {
  TimeoutHandler limit(log_, 5s);
  auto [reply, err] = limit.WithTimeout(RequestWith("30"), Replying(200), Replying(504));
  ASSERT_FALSE(err);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->Status, 200);
  EXPECT_TRUE(log_->messages("WARN").empty());
  EXPECT_TRUE(log_->messages("DEBUG").empty());
}

TEST_F(WithTimeoutTest, WorkErrorPassesThroughWithoutReply) {
  TimeoutHandler limit(log_, 5s);
  const base::Error boom = base::NewError("boom");
  auto [reply, err] = limit.WithTimeout(
      RequestWith("0"),
      [boom](const protocol::Request&) -> protocol::RouteResult {
        protocol::Response r;
        r.Status = 400;
        return {r, boom};
      },
      Replying(504));
  EXPECT_TRUE(err.Is(boom));
  EXPECT_FALSE(reply.has_value());
}

TEST_F(WithTimeoutTest, GuardedWorkThatThrowsAnswersWithNeitherReplyNorError) {
  TimeoutHandler limit(log_, 5s);
  const PanicLine panic{"X_PANIC", "Panic occurred, Recovered: %v, Stack trace: %s", "route.Handle"};
  auto [reply, err] = limit.WithTimeout(
      RequestWith("30"),
      Guarded(log_, "t1", panic, []() -> protocol::RouteResult { throw std::runtime_error("boom"); }),
      Replying(504));
  EXPECT_FALSE(err);
  EXPECT_FALSE(reply.has_value());
  const auto errors = log_->messages("ERROR");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "X_PANIC Panic occurred, Recovered: boom, Stack trace: in route.Handle");
}

TEST_F(WithTimeoutTest, NegativeLimitsAnswerAtOnceHoweverFarBack) {
  // -5000000000 is beyond the 32-bit range and counts as its lower bound.
  for (const char* value : {"-5", "-2000000000", "-5000000000"}) {
    TimeoutHandler limit(log_, 60s);
    const auto start = std::chrono::steady_clock::now();
    auto [reply, err] = limit.WithTimeout(RequestWith(value), Replying(200, 30s), Replying(504));
    ASSERT_TRUE(reply.has_value()) << value;
    EXPECT_EQ(reply->Status, 504) << value;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << value;
  }
}

TEST_F(WithTimeoutTest, WorkThatOutlivesTheHeaderLimitIsReplacedByTheTimeoutHandler) {
  TimeoutHandler limit(log_, 60s);
  std::atomic<bool> work_done{false};
  const auto start = std::chrono::steady_clock::now();
  auto [reply, err] = limit.WithTimeout(
      RequestWith("1"),
      [&work_done](const protocol::Request&) -> protocol::RouteResult {
        std::this_thread::sleep_for(2500ms);
        work_done = true;
        return {protocol::Response{}, {}};
      },
      Replying(504));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(err);
  EXPECT_EQ(reply->Status, 504);
  EXPECT_GE(elapsed, 950ms);
  EXPECT_LT(elapsed, 2000ms);
  EXPECT_FALSE(work_done);  // still running in the background
  EXPECT_EQ(log_->messages("DEBUG"), std::vector<std::string>{"processing time exceeded timeout of 1 seconds"});
  std::this_thread::sleep_for(2000ms);
  EXPECT_TRUE(work_done);
}

TEST_F(WithTimeoutTest, InvalidHeaderWarnsAndUsesTheConfiguredLimit) {
  struct Case {
    const char* header;  // null: absent
    const char* warn;
  } cases[] = {
      {nullptr, "Plugin-Execution-Timeout header is invalid: "},
      {"abc", "Plugin-Execution-Timeout header is invalid: abc"},
      {"1.5", "Plugin-Execution-Timeout header is invalid: 1.5"},
  };
  for (const auto& c : cases) {
    log_ = std::make_shared<testing::RecordingLog>();
    TimeoutHandler limit(log_, 300ms);
    auto [reply, err] = limit.WithTimeout(RequestWith(c.header), Replying(200, 3s), Replying(504));
    EXPECT_EQ(reply->Status, 504);
    EXPECT_EQ(log_->messages("WARN"), std::vector<std::string>{c.warn});
    // The configured 300 ms reads as 0 whole seconds.
    EXPECT_EQ(log_->messages("DEBUG"), std::vector<std::string>{"processing time exceeded timeout of 0 seconds"});
    EXPECT_EQ(log_->records().front().txid, "t1");
  }
}

TEST_F(WithTimeoutTest, NegativeLimitFiresAtOnce) {
  TimeoutHandler limit(log_, 60s);
  const auto start = std::chrono::steady_clock::now();
  auto [reply, err] = limit.WithTimeout(RequestWith("-3"), Replying(200, 2s), Replying(504));
  EXPECT_EQ(reply->Status, 504);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_EQ(log_->messages("DEBUG"), std::vector<std::string>{"processing time exceeded timeout of -3 seconds"});
}

TEST_F(WithTimeoutTest, NegativeLimitBeyondThe32BitRangeFiresAtOnce) {
  // Clamped to the lower bound: the work, which would answer 200 after a
  // moment, is not waited for.
  TimeoutHandler limit(log_, 60s);
  auto [reply, err] = limit.WithTimeout(RequestWith("-5000000000"), Replying(200, 1s), Replying(504));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->Status, 504);
  EXPECT_EQ(log_->messages("WARN"),
            std::vector<std::string>{"Plugin-Execution-Timeout header is invalid: -5000000000"});
  EXPECT_EQ(log_->messages("DEBUG"),
            std::vector<std::string>{"processing time exceeded timeout of -2147483648 seconds"});
}

}  // namespace
}  // namespace handler
