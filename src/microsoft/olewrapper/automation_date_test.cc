/*
 * Checks AutomationDateToTime against a table of days and their RFC 3339 text, its refusal of
 * values outside the range or not numbers, and GetVariantDate, which takes the double as its 64
 * raw bits and gives a fixed message on failure.
 */
#include "src/microsoft/olewrapper/automation_date.h"

#include <bit>
#include <cmath>

#include <gtest/gtest.h>

#include "src/microsoft/olewrapper/variant_date.h"

namespace olewrapper {
namespace {

// Each value splits into whole days toward zero and an unsigned fraction: for -1.25 the whole part
// is -1 and 0.25 of a day adds 21600 seconds, giving 06:00 the day before 1899-12-30.
TEST(AutomationDateTest, ConvertsToUtcWholeSeconds) {
  const struct {
    double days;
    const char* want;
  } cases[] = {
      {0.0, "1899-12-30T00:00:00Z"},
      {2.5, "1900-01-01T12:00:00Z"},
      {-1.25, "1899-12-29T06:00:00Z"},  // the fraction counts forward from the day
      {45000.75, "2023-03-15T18:00:00Z"},
      {2.5 + 0.4 / 86400, "1900-01-01T12:00:00Z"},  // to the nearest second
      {2.5 + 0.6 / 86400, "1900-01-01T12:00:01Z"},
      {kMinAutomationDate, "0100-01-01T00:00:00Z"},
      {kMaxAutomationDate + 0.5, "9999-12-31T12:00:00Z"},
  };
  for (const auto& c : cases) {
    const auto time = AutomationDateToTime(c.days);
    ASSERT_TRUE(time.has_value()) << c.days;
    EXPECT_EQ(time->FormatRfc3339Nano(), c.want) << c.days;
  }
}

TEST(AutomationDateTest, RejectsValuesOutsideTheRange) {
  // Exactly one day past either bound is refused, while kMaxAutomationDate + 0.5 in the table
  // above still converts.
  for (double days : {kMinAutomationDate - 1.0, kMaxAutomationDate + 1.0, 1e300, std::nan("")}) {
    EXPECT_FALSE(AutomationDateToTime(days).has_value()) << days;
  }
}

TEST(GetVariantDateTest, ReadsThePayloadBitsOfTheDouble) {
  const auto result = GetVariantDate(0x4004000000000000ull);
  ASSERT_FALSE(result.error());
  EXPECT_EQ(result.value().FormatRfc3339Nano(), "1900-01-01T12:00:00Z");
  EXPECT_EQ(std::bit_cast<uint64_t>(2.5), 0x4004000000000000ull);
}

TEST(GetVariantDateTest, FailureGivesTheFixedText) {
  const auto result = GetVariantDate(std::bit_cast<uint64_t>(1e300));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().Text(), "Could not convert to time, passing current time.");
}

}  // namespace
}  // namespace olewrapper
