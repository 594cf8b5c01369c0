/*
 * Checks Time against fixed moments: RFC 3339 text for the zero time, the epoch, fractions and
 * offsets, a calendar round trip across a leap day, RFC 1123 parsing, and the current clock.
 */
#include "common/base/time.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(TimeTest, Rfc3339NanoForms) {
  struct Case {
    Time t;
    const char* want;
  } cases[] = {
      {Time(), "0001-01-01T00:00:00Z"},
      {Time::FromUnix(0, 0), "1970-01-01T00:00:00Z"},
      {Time::FromUnix(1770189766, 120000000), "2026-02-04T07:22:46.12Z"},
      {Time::FromUnix(1770189766, 1), "2026-02-04T07:22:46.000000001Z"},
      {Time::FromUnix(1770189766, 0, 3600), "2026-02-04T08:22:46+01:00"},
      {Time::FromUnix(1770189766, 0, -(5 * 3600 + 30 * 60)), "2026-02-04T01:52:46-05:30"},
      {Time::FromUnix(-2208945600, 0), "1900-01-01T12:00:00Z"},
  };
  // Offsets change only the text: 1770189766 shows 07:22:46 in UTC, 08:22:46 at +3600 and 01:52:46
  // at -19800.
  for (const auto& c : cases) EXPECT_EQ(c.t.FormatRfc3339Nano(), c.want);
  EXPECT_TRUE(Time().IsZero());
  // Only the year-1 instant is zero; the Unix epoch is an ordinary time.
  EXPECT_FALSE(Time::FromUnix(0, 0).IsZero());
}

TEST(TimeTest, CivilRoundTrip) {
  const CivilTime c{2024, 2, 29, 23, 59, 58, 999};
  // At -7200 the local 23:59:58 on the leap day is two hours behind UTC.
  const Time t = Time::FromCivil(c, -7200);
  const CivilTime back = t.Civil();
  EXPECT_EQ(back.year, 2024);
  EXPECT_EQ(back.month, 2);
  EXPECT_EQ(back.day, 29);
  EXPECT_EQ(back.hour, 23);
  EXPECT_EQ(back.second, 58);
  EXPECT_EQ(back.nanosecond, 999);
  EXPECT_EQ(t.ToUtc().Civil().day, 1);  // 01:59:58 UTC on March 1st
}

TEST(TimeTest, ParsesRfc1123WithNumericZone) {
  auto t_result = ParseRfc1123Z("Wed, 04 Feb 2026 07:22:46 +0000");
  ASSERT_TRUE(t_result.ok()) << t_result.error().Text();
  auto t = std::move(t_result).value();
  EXPECT_EQ(t.FormatRfc3339Nano(), "2026-02-04T07:22:46Z");
  auto t2_result = ParseRfc1123Z("Wed, 04 Feb 2026 07:22:46 -0130");
  ASSERT_TRUE(t2_result.ok()) << t2_result.error().Text();
  auto t2 = std::move(t2_result).value();
  EXPECT_EQ(t2.FormatRfc3339Nano(), "2026-02-04T07:22:46-01:30");
  EXPECT_EQ(t2.ToUtc().FormatRfc3339Nano(), "2026-02-04T08:52:46Z");
  // A named zone and an unknown weekday name both fail the fixed layout.
  EXPECT_TRUE(ParseRfc1123Z("Wed, 04 Feb 2026 07:22:46 UTC").error());
  EXPECT_TRUE(ParseRfc1123Z("Xyz, 04 Feb 2026 07:22:46 +0000").error());
}

TEST(TimeTest, NowIsUtcAndNowLocalKeepsTheMoment) {
  const Time now = Time::Now();
  const Time local = Time::NowLocal();
  EXPECT_EQ(now.OffsetSeconds(), 0);
  // The two calls are moments apart; 5 seconds leaves room for a slow run.
  EXPECT_LT(std::llabs(local.UnixSeconds() - now.UnixSeconds()), 5);
}

}  // namespace
}  // namespace base
