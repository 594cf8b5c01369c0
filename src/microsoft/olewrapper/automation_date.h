#pragma once
// The arithmetic of automation dates, as VariantTimeToSystemTime does it:
// whole days since 1899-12-30, the fraction (taken without its sign) the time
// of day, rounded to the nearest second. Used where oleaut32 is not present.

#include <optional>

#include "common/base/time.h"

namespace olewrapper {

// The earliest and latest dates automation accepts (100-01-01, 9999-12-31).
inline constexpr double kMinAutomationDate = -657434.0;
inline constexpr double kMaxAutomationDate = 2958465.0;

// UTC with whole seconds; nothing for a value outside the accepted range or not a number.
std::optional<base::Time> AutomationDateToTime(double days);

}  // namespace olewrapper
