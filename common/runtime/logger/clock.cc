#include "common/runtime/logger/clock.h"

#include <utility>

namespace logger {
namespace {

std::function<base::Time()>& Source() {
  static std::function<base::Time()> source;
  return source;
}

}  // namespace

base::Time Now() {
  const auto& source = Source();
  return (source ? source() : base::Time::Now()).ToUtc();
}

ScopedClockForTesting::ScopedClockForTesting(std::function<base::Time()> clock)
    : previous_(std::exchange(Source(), std::move(clock))) {}

ScopedClockForTesting::~ScopedClockForTesting() { Source() = std::move(previous_); }

}  // namespace logger
