#pragma once
// The calling thread's stack as text, for the log line of a caught failure.

#include <string>

namespace handler {

// One frame per line; what the platform can tell (symbols where it has
// them, addresses otherwise).
std::string CurrentStackTrace();

}  // namespace handler
