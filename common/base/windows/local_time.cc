#include <windows.h>

#include "common/base/time.h"

namespace base {
namespace {

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr int64_t kUnixEpochInFileTime = 116444736000000000;
constexpr int64_t kFileTimePerSecond = 10000000;

FILETIME ToFileTime(int64_t ticks) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
  return ft;
}

int64_t FromFileTime(const FILETIME& ft) {
  return static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

}  // namespace

// The zone comes from Windows' own settings (the active time zone with its
// daylight rules), not from the C runtime, which would follow a TZ
// environment variable instead.
int32_t LocalUtcOffsetSeconds(int64_t unix_seconds) {
  // FILETIME holds the years 1601 to 30827.
  if (unix_seconds < -kUnixEpochInFileTime / kFileTimePerSecond || unix_seconds > 910692730085) return 0;
  const int64_t ticks = unix_seconds * kFileTimePerSecond + kUnixEpochInFileTime;
  const FILETIME utc_ft = ToFileTime(ticks);
  SYSTEMTIME utc;
  SYSTEMTIME local;
  if (!FileTimeToSystemTime(&utc_ft, &utc)) return 0;
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return 0;
  FILETIME local_ft;
  if (!SystemTimeToFileTime(&local, &local_ft)) return 0;
  return static_cast<int32_t>((FromFileTime(local_ft) - ticks) / kFileTimePerSecond);
}

}  // namespace base
