#pragma once
// The clock every layout reads, replaceable in tests.

#include "common/base/time.h"

namespace logger {

// The current time in UTC.
base::Time Now();

// Makes `Now` answer from `clock` for the scope's lifetime. Not for use while
// other threads log.
class ScopedClockForTesting {
 public:
  explicit ScopedClockForTesting(base::Clock clock);
  ~ScopedClockForTesting();
  ScopedClockForTesting(const ScopedClockForTesting&) = delete;
  ScopedClockForTesting& operator=(const ScopedClockForTesting&) = delete;

 private:
  base::Clock previous_;
};

}  // namespace logger
