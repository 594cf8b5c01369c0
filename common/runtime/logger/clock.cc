/*
 * Stamps times by the configured clock, or the system's when empty, always in UTC.
 */
#include "common/runtime/logger/clock.h"

namespace logger {

base::Time Now(const base::Clock& clock) { return (clock ? clock() : base::Time::Now()).ToUtc(); }

}  // namespace logger
