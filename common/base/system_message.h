#pragma once
// The system's message table: the text Windows has for an error code.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace base {

// The system's message text for a code, or nothing when it has none.
using MessageLookup = std::function<std::optional<std::string>(uint32_t code)>;

// FormatMessage of the system message table (platform code); nothing outside
// Windows.
std::optional<std::string> SystemMessage(uint32_t code);

}  // namespace base
