#pragma once
// One more log line beside a line whose text may carry HRESULTs or exit
// codes: for each code the plugin knows (base::ExplainCodes), its name,
// meaning and what the agent can do, so that whoever reads the log need not
// look the number up. The existing line stays as it is.

#include <string_view>

#include "common/runtime/logger/logger.h"

namespace logger {

// At `level` (ERROR, else INFO) with the message code of the line beside
// it (none at INFO when `code` is empty), for example "PATCH_INSTALL_ERROR code 0x80240022 WU_E_ALL_UPDATES_FAILED:
// ...; class: needs someone to act". The caller position is the caller's.
void LogCodeLines(Log& log, const LogLevel& level, std::string_view txid, std::string_view code,
                  std::string_view text, const char* file = __builtin_FILE(), int line = __builtin_LINE());

}  // namespace logger
