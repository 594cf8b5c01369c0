#include "src/microsoft/olewrapper/automation_date.h"

#include <cmath>
#include <cstdint>

namespace olewrapper {
namespace {

constexpr int64_t kDaysFrom1899To1970 = 25569;
constexpr int64_t kSecondsPerDay = 86400;

}  // namespace

std::optional<base::Time> AutomationDateToTime(double days) {
  // Anything within the day after the last accepted one, or before the first,
  // still belongs to an accepted date.
  if (!std::isfinite(days) || days <= kMinAutomationDate - 1.0 ||
      days >= kMaxAutomationDate + 1.0) {
    return std::nullopt;
  }
  const double whole = days < 0 ? std::ceil(days) : std::floor(days);
  const int64_t seconds = std::llround(std::fabs(days - whole) * kSecondsPerDay);
  const int64_t day = static_cast<int64_t>(whole) - kDaysFrom1899To1970;
  return base::Time::FromUnix(day * kSecondsPerDay + seconds, 0);
}

}  // namespace olewrapper
