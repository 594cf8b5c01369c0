/*
 * Compares levels by order, with a nameless level standing for INFO, and reads levels from JSON
 * tokens.
 */
#include "common/runtime/logger/level.h"

#include "common/runtime/logger/json_token.h"

namespace logger {

const LogLevel& EffectiveLevel(const LogLevel& level) { return level.name.empty() ? kInfo : level; }

bool LevelAdmits(const LogLevel& configured, const LogLevel& record) {
  // Higher order means more verbose: WARN (30) admits ERROR (20) but not INFO (40), and OFF (0)
  // admits no record level.
  return EffectiveLevel(configured).order >= record.order;
}

std::string LogLevelToJson(const LogLevel& level) { return std::string(level.value); }

LogLevel LogLevelFromJson(std::string_view raw_token) {
  const std::string token = NormalizedToken(raw_token);
  // The token must keep its quotes: "40" or null matches nothing and reads as INFO.
  for (const LogLevel* l : {&kOff, &kFatal, &kError, &kWarn, &kInfo, &kDebug, &kTrace}) {
    if (token == l->value) return *l;
  }
  return kInfo;
}

}  // namespace logger
