#pragma once
// Base64 of RFC 4648 with the standard alphabet and padding.

#include <string>
#include <string_view>

#include "common/base/error.h"

namespace base {

std::string Base64Encode(std::string_view bytes);
// Strict decoding: padding required, no characters outside the alphabet;
// line breaks (CR and LF) are skipped. The error reads
// "illegal base64 data at input byte N".
Result<std::string> Base64Decode(std::string_view text);

}  // namespace base
