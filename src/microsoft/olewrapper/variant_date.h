#pragma once
// Conversion of an automation date (VT_DATE) to a calendar time.

#include <cstdint>

#include "common/base/error.h"
#include "common/base/time.h"

namespace olewrapper {

inline constexpr char kDateConversionFailure[] = "Could not convert to time, passing current time.";

// `payload` holds the bits of the VT_DATE double (what PayloadOf gives for
// a date). The result is UTC with whole seconds. When the date cannot be
// converted, the error is kDateConversionFailure (its text is kept as the
// agent has always read it).
base::Result<base::Time> GetVariantDate(uint64_t payload);

}  // namespace olewrapper
