#pragma once
// The account this process runs as.

#include <string>

namespace base {

// Its SID in text form ("S-1-5-18" for SYSTEM), or "" when the process's
// token cannot be read.
std::string ProcessUserSid();

}  // namespace base
