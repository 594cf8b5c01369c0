#include "common/runtime/logger/clock.h"

#include <utility>

namespace logger {
namespace {

base::Clock& Source() {
  static base::Clock source;
  return source;
}

}  // namespace

base::Time Now() {
  const auto& source = Source();
  return (source ? source() : base::Time::Now()).ToUtc();
}

ScopedClockForTesting::ScopedClockForTesting(base::Clock clock)
    : previous_(std::exchange(Source(), std::move(clock))) {}

ScopedClockForTesting::~ScopedClockForTesting() { Source() = std::move(previous_); }

}  // namespace logger
