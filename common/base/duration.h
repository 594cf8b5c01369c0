#pragma once
// Duration texts such as "90s", "1h30m", "1.5h", "-300ms" or "0".

#include <chrono>
#include <string>
#include <string_view>

#include "common/base/error.h"

namespace base {

using Duration = std::chrono::nanoseconds;

// The moment `d` from now on the steady clock; durations beyond a century
// count as a century and negative ones as zero, so that no clock arithmetic
// overflows and no wait meets a time before 1970.
std::chrono::steady_clock::time_point DeadlineAfter(Duration d);

// An optional sign, then one or more numbers with an optional fraction and a
// unit among ns, us, µs, μs, ms, s, m, h; the lone "0" is allowed. Errors quote
// the whole text: time: invalid duration "x", time: missing unit in duration "1",
// time: unknown unit "d" in duration "1d".
Result<Duration> ParseDuration(std::string_view text);

// The quoting used in those messages: printable ASCII kept ('"' and '\' escaped),
// every other byte as \xNN.
std::string QuoteDurationText(std::string_view text);

}  // namespace base
