#pragma once
// Shared by the JSON readers of levels and destinations.

#include <string>
#include <string_view>

namespace logger {

// `raw` with surrounding white space removed and ASCII letters upper-cased.
std::string NormalizedToken(std::string_view raw);

}  // namespace logger
