#pragma once
// Whole-buffer writes to the process's standard output and error (platform code).

#include <string_view>

#include "common/base/error.h"

namespace logger {

enum class StdStream { kOut, kErr };

// Hands `bytes` to the operating system, continuing after partial writes,
// without C runtime buffering or newline translation.
base::Error WriteStdStream(StdStream stream, std::string_view bytes);

}  // namespace logger
