#pragma once
// Reading whole files, with errors that name the operation and the path:
// "open <path>: <reason>" or "read <path>: <reason>".

#include <cstdint>
#include <string>
#include <string_view>

#include "common/base/error.h"

namespace base {

Result<std::string> ReadFile(const std::string& path);

// The operating system's text for one of its error codes, trailing line
// breaks removed; empty when the system has none (platform code).
std::string SystemErrorText(uint32_t code);

}  // namespace base
