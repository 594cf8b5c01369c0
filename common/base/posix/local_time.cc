/*
 * The local zone's offset from UTC in seconds at a Unix time, or 0 when localtime_r fails.
 */
#include <ctime>

#include "common/base/time.h"

namespace base {

int32_t LocalUtcOffsetSeconds(int64_t unix_seconds) {
  const time_t t = static_cast<time_t>(unix_seconds);
  struct tm local {};
  if (localtime_r(&t, &local) == nullptr) return 0;
  return static_cast<int32_t>(local.tm_gmtoff);
}

}  // namespace base
