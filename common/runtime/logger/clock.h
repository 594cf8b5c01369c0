#pragma once
// The time the logger stamps its lines and rotated files with: the clock its
// configuration was given (the System's, handed over at start-up).

#include "common/base/time.h"

namespace logger {

// The current time in UTC by `clock`, or by base::Time::Now when it is empty
// (the logger made before start-up had a clock to give it).
base::Time Now(const base::Clock& clock);

}  // namespace logger
