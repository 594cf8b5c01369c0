/*
 * Checks level thresholds and the JSON forms of levels and destinations, plus destination equality
 * and normalization as these tests expect them.
 */
#include "common/runtime/logger/destination.h"
#include "common/runtime/logger/level.h"

#include <gtest/gtest.h>

namespace logger {
namespace {

TEST(LevelTest, ThresholdsAdmitTheLevelsAtOrBelowThem) {
  // Ordered from least to most verbose, so any threshold admits a prefix of this array.
  const LogLevel* all[] = {&kFatal, &kError, &kWarn, &kInfo, &kDebug, &kTrace};
  struct Case {
    LogLevel configured;
    int admitted;  // how many of `all`, from FATAL on, are written
  } cases[] = {
      {kOff, 0}, {kFatal, 1}, {kError, 2}, {kWarn, 3}, {kInfo, 4}, {kDebug, 5}, {kTrace, 6},
      {LogLevel{}, 4},                   // no name: INFO
      {LogLevel{60, "", "\"TRACE\""}, 4},  // the name decides, not the order
  };
  for (const auto& c : cases) {
    for (int i = 0; i < 6; ++i) {
      // For example, a WARN threshold admits indexes 0 to 2: FATAL, ERROR and WARN.
      EXPECT_EQ(LevelAdmits(c.configured, *all[i]), i < c.admitted)
          << "configured " << c.configured.value << " record " << all[i]->value;
    }
  }
  EXPECT_EQ(EffectiveLevel(LogLevel{}), kInfo);
}

TEST(LevelTest, JsonFormsAndReading) {
  EXPECT_EQ(LogLevelToJson(kWarn), "\"WARN\"");
  EXPECT_EQ(kWarn.name, "WARN  ");
  EXPECT_EQ(kError.name, "ERROR ");
  struct Case {
    const char* token;
    LogLevel want;
  } cases[] = {
      {"\"OFF\"", kOff},     {" \"debug\"\n", kDebug}, {"\"Trace\"", kTrace}, {"\"FATAL\"", kFatal},
      {"\"error\"", kError}, {"\"warn\"", kWarn},      {"\"verbose\"", kInfo}, {"40", kInfo},
      {"\"\"", kInfo},       {"null", kInfo},          {"\" warn\"", kInfo},   // space inside the quotes stays
  };
  // Trimming applies only outside the quotes, and a number or null is not a quoted name, so those
  // read as INFO.
  for (const auto& c : cases) EXPECT_EQ(LogLevelFromJson(c.token), c.want) << c.token;
}

TEST(DestinationTest, EqualityNeedsBothFieldsAndUnknownOrdersBecomeFile) {
  // Memory and stdout share an order but differ in value, so equality must compare both fields.
  EXPECT_EQ(kMemory.order, kStdout.order);
  EXPECT_NE(kMemory, kStdout);
  // Orders 0 and 5 are not known destinations, and both become the file destination.
  EXPECT_EQ(Normalized(Destination{0, "\"X\""}), kFile);
  EXPECT_EQ(Normalized(Destination{5, "\"X\""}), kFile);
  EXPECT_EQ(Normalized(kDiscard), kDiscard);
  EXPECT_EQ(Normalized(kMemory), kMemory);
}

TEST(DestinationTest, ReadingFromJson) {
  struct Case {
    const char* token;
    Destination want;
  } cases[] = {
      {"\"stdout\"", kStdout}, {" \"STDERR\" ", kStderr}, {"\"Discard\"", kDiscard},
      {"\"file\"", kFile},     {"\"memory\"", kFile},      {"\"syslog\"", kFile},
      {"3", kFile},
  };
  // Memory can be set in code, but from JSON it reads as the file destination, like any unknown
  // name.
  for (const auto& c : cases) EXPECT_EQ(DestinationFromJson(c.token), c.want) << c.token;
  EXPECT_EQ(DestinationToJson(kStderr), "\"STDERR\"");
}

}  // namespace
}  // namespace logger
