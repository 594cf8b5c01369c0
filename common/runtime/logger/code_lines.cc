/*
 * Writes one extra log line for each code that base::ExplainCodes finds in a line's text, with the
 * caller's own source position.
 */
#include "common/runtime/logger/code_lines.h"

#include "common/base/error_codes.h"

namespace logger {

void LogCodeLines(Log& log, const LogLevel& level, std::string_view txid, std::string_view code,
                  std::string_view text, const char* file, int line) {
  for (const std::string& explained : base::ExplainCodes(text)) {
    // ERROR lines always pass the code, even an empty one; every other level logs at INFO.
    if (level == kError) {
      log.Error(txid, code, Format("%s", file, line), explained);
    } else if (code.empty()) {
      log.Info(txid, Format("%s", file, line), explained);
    } else {
      log.Info(txid, Format("%s %s", file, line), code, explained);
    }
  }
}

}  // namespace logger
