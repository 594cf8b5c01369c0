#pragma once
// The Value of a result VARIANT.

#include "common/base/windows/scoped_variant.h"
#include "src/microsoft/olewrapper/automation.h"
#include "src/microsoft/olewrapper/value.h"
#include "src/microsoft/olewrapper/windows/com_headers.h"

namespace olewrapper {

// An object in `variant` becomes an Object of `automation` that takes over
// the VARIANT's reference (the VARIANT holds nothing afterwards), so that a
// result costs the agent no AddRef and Release of its own. Every other kind
// is copied; the VARIANT is still the caller's to clear.
Value TakeValue(base::win::ScopedVariant& variant, Automation& automation);

}  // namespace olewrapper
