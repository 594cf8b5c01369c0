#pragma once
// Adds the HRESULT of a failed COM call (and the exception's scode, for a
// failed invoke) to an error's text.

#include "common/base/error.h"

namespace olewrapper {

// An error that neither is nor wraps a COM failure comes back unchanged.
// Otherwise: "<err>: <exception information> HResult: <HRESULT>, <scode>" when
// the failure carries exception information, else "<err> HResult: <HRESULT>",
// the numbers in upper-case hexadecimal. Both the given error and the
// exception information stay reachable as causes.
base::Error ParseOleErr(const base::Error& err);

}  // namespace olewrapper
