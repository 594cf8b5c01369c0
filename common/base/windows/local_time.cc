#include <ctime>

#include "common/base/time.h"

namespace base {

int32_t LocalUtcOffsetSeconds(int64_t unix_seconds) {
  const __time64_t t = unix_seconds;
  struct tm local {};
  if (_localtime64_s(&local, &t) != 0) return 0;
  // The local calendar fields read back as if they were UTC give the offset.
  return static_cast<int32_t>(_mkgmtime64(&local) - t);
}

}  // namespace base
