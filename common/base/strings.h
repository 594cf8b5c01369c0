#pragma once
// Text helpers over ASCII.

#include <string_view>

namespace base {

// The ASCII white space: space, tab, line feed, vertical tab, form feed,
// carriage return.
inline constexpr std::string_view kAsciiWhitespace = " \t\n\v\f\r";

// `text` without the leading and trailing characters that are in `chars`.
std::string_view Trim(std::string_view text, std::string_view chars = kAsciiWhitespace);

}  // namespace base
