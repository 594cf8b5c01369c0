#pragma once
// A point in time with nanosecond precision and a fixed UTC offset, and its
// text forms (RFC 3339 with fractions, RFC 1123 with a numeric zone).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/base/error.h"

namespace base {

struct CivilTime {
  int64_t year;
  int month, day, hour, minute, second;
  int32_t nanosecond;
};

class Time {
 public:
  // The zero time, 0001-01-01T00:00:00Z.
  Time() = default;

  static Time FromUnix(int64_t seconds, int32_t nanos, int32_t offset_seconds = 0);
  static Time FromCivil(const CivilTime& civil, int32_t offset_seconds = 0);
  // The current time in UTC, and in the machine's local zone.
  static Time Now();
  static Time NowLocal();

  bool IsZero() const { return seconds_ == kZeroUnixSeconds && nanos_ == 0; }
  int64_t UnixSeconds() const { return seconds_; }
  int32_t Nanoseconds() const { return nanos_; }
  int32_t OffsetSeconds() const { return offset_; }
  int64_t UnixNanos() const { return seconds_ * 1000000000 + nanos_; }
  Time ToUtc() const { return FromUnix(seconds_, nanos_, 0); }
  // The calendar fields as seen in this time's own offset.
  CivilTime Civil() const;

  // 2006-01-02T15:04:05.999999999Z07:00: fraction without trailing zeros,
  // "Z" for a zero offset.
  std::string FormatRfc3339Nano() const;
  void AppendRfc3339Nano(std::string& out) const;

  bool operator==(const Time& o) const {
    return seconds_ == o.seconds_ && nanos_ == o.nanos_ && offset_ == o.offset_;
  }

  static constexpr int64_t kZeroUnixSeconds = -62135596800;  // 0001-01-01 UTC

 private:
  int64_t seconds_ = kZeroUnixSeconds;
  int32_t nanos_ = 0;
  int32_t offset_ = 0;
};

// What code that stamps a record with the current time reads it from:
// Time::Now in the program, a fixed time in tests.
using Clock = std::function<Time()>;

// "Mon, 02 Jan 2006 15:04:05 -0700".
Result<Time> ParseRfc1123Z(std::string_view text);

// Days since 1970-01-01 for a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t year, int month, int day);
void CivilFromDays(int64_t days, int64_t* year, int* month, int* day);

// The local zone's offset from UTC at the given moment (platform code).
int32_t LocalUtcOffsetSeconds(int64_t unix_seconds);

}  // namespace base
