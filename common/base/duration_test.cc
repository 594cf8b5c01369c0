/*
 * Tests ParseDuration on accepted and rejected texts, and DeadlineAfter on its saturation at both
 * ends. Each table case carries its text into the failure message, so a failing case shows which
 * input it was.
 */
#include "common/base/duration.h"

#include <gtest/gtest.h>

namespace base {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::nanoseconds;
using std::chrono::seconds;

TEST(ParseDurationTest, AcceptedTexts) {
  struct Case {
    const char* text;
    Duration want;
  } cases[] = {
      {"0", Duration(0)},
      {"-0", Duration(0)},
      {"+0", Duration(0)},
      {"0s", Duration(0)},
      {"90s", seconds(90)},
      {"1h30m", minutes(90)},
      {"1.5h", minutes(90)},
      {"300ms", milliseconds(300)},
      {"-1.5s", milliseconds(-1500)},
      {"+2m", minutes(2)},
      {".5s", milliseconds(500)},
      {"1.s", seconds(1)},
      {"1ns", nanoseconds(1)},
      {"1us", nanoseconds(1000)},
      {"1\xC2\xB5s", nanoseconds(1000)},
      {"1\xCE\xBCs", nanoseconds(1000)},
      {"2h45m30.5s", hours(2) + minutes(45) + milliseconds(30500)},
      {"0.000000001s", nanoseconds(1)},
      {"9223372036854775807ns", nanoseconds(INT64_MAX)},
      {"-9223372036854775808ns", nanoseconds(INT64_MIN)},
  };
  for (const auto& c : cases) {
    auto got_result = ParseDuration(c.text);
    // ASSERT rather than EXPECT stops the test before value() is read from a result that holds an
    // error, since that read would end the process instead of failing the test.
    ASSERT_TRUE(got_result.ok()) << c.text << ": " << got_result.error().Text();
    // Moving the result selects the rvalue overload of value(), which hands out the held duration.
    auto got = std::move(got_result).value();
    EXPECT_EQ(got, c.want) << c.text;
  }
}

TEST(ParseDurationTest, ErrorsQuoteTheText) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"", "time: invalid duration \"\""},
      {"-", "time: invalid duration \"-\""},
      {"1", "time: missing unit in duration \"1\""},
      {"10", "time: missing unit in duration \"10\""},
      {"1d", "time: unknown unit \"d\" in duration \"1d\""},
      {"1s2", "time: missing unit in duration \"1s2\""},
      {"s", "time: invalid duration \"s\""},
      {".s", "time: invalid duration \".s\""},
      {" 1s", "time: invalid duration \" 1s\""},
      {"1S", "time: unknown unit \"S\" in duration \"1S\""},
      {"9223372036854775808ns", "time: invalid duration \"9223372036854775808ns\""},
      {"3000000h", "time: invalid duration \"3000000h\""},
      {"1\xE2\x82\xAC", "time: unknown unit \"\\xe2\\x82\\xac\" in duration \"1\\xe2\\x82\\xac\""},
      {"\"1\"", "time: invalid duration \"\\\"1\\\"\""},
  };
  for (const auto& c : cases) {
    // The whole message is compared. "3000000h" shows that range overflow reads as an invalid
    // duration, not a unit error: 3000000 h is 1.08e19 ns, above INT64_MAX of about 9.22e18.
    const base::Error err = ParseDuration(c.text).error();
    // Error converts to bool explicitly and is true only when an error is present, so an accepted
    // text fails here.
    ASSERT_TRUE(err) << c.text;
    EXPECT_EQ(err.Text(), c.want);
  }
}

TEST(DeadlineAfterTest, SaturatesBothWays) {
  const auto now = std::chrono::steady_clock::now();
  const auto far = DeadlineAfter(Duration::max());
  // Ninety-nine years lies below the century cap, so even the saturated deadline must reach at
  // least that far ahead.
  EXPECT_GT(far, now + hours(24 * 365 * 99));
  // Still representable on the system clock, as some waits convert to it.
  EXPECT_GT(std::chrono::system_clock::now() + (far - now), std::chrono::system_clock::now());
  // Every deadline in the past is now: never before the call, however far
  // back (-5000000000 s lies before 1970 on the system clock).
  for (const Duration past : {Duration(seconds(-5)), Duration(seconds(-5000000000LL)), Duration::min()}) {
    const auto at = DeadlineAfter(past);
    // The lower and upper bounds are two clock reads taken around the call, so any past duration,
    // Duration::min() included, must land on the call's own now.
    EXPECT_GE(at, now);
    EXPECT_LE(at, std::chrono::steady_clock::now());
  }
  const auto soon = DeadlineAfter(seconds(10));
  // One second of slack each way covers the time between reading `now` and calling DeadlineAfter.
  EXPECT_GT(soon, now + seconds(9));
  EXPECT_LT(soon, now + seconds(11));
}

}  // namespace
}  // namespace base
