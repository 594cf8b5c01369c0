#pragma once
// The Value of a result VARIANT.

#include "src/microsoft/olewrapper/automation.h"
#include "src/microsoft/olewrapper/value.h"
#include "src/microsoft/olewrapper/windows/com_headers.h"

namespace olewrapper {

// An object in `variant` becomes an Object of `automation` with a reference
// of its own; the VARIANT keeps its own and is still the caller's to clear.
Value ToValue(const VARIANT& variant, Automation& automation);

}  // namespace olewrapper
