#pragma once
// Failures of COM calls that carry only an HRESULT.

#include <string>

#include "common/base/error.h"
#include "src/microsoft/olewrapper/windows/com_headers.h"

namespace olewrapper {

// The system's message for `hr` without its trailing line break; a text of
// our own naming the code when the system has none.
std::string SystemMessage(HRESULT hr);

// An OleError with `hr` and its system message.
base::Error HResultError(HRESULT hr);

}  // namespace olewrapper
