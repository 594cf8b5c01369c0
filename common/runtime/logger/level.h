#pragma once
// Log levels: an order that ranks them, a name padded to six characters for
// the text layout and the quoted name that is their JSON form.

#include <string>
#include <string_view>

namespace logger {

// The texts are views of constants with static storage.
struct LogLevel {
  int order = 0;
  std::string_view name;
  std::string_view value;

  bool operator==(const LogLevel&) const = default;
};

inline constexpr LogLevel kOff{0, "OFF   ", "\"OFF\""};
inline constexpr LogLevel kFatal{10, "FATAL ", "\"FATAL\""};
inline constexpr LogLevel kError{20, "ERROR ", "\"ERROR\""};
inline constexpr LogLevel kWarn{30, "WARN  ", "\"WARN\""};
inline constexpr LogLevel kInfo{40, "INFO  ", "\"INFO\""};
inline constexpr LogLevel kDebug{50, "DEBUG ", "\"DEBUG\""};
inline constexpr LogLevel kTrace{60, "TRACE ", "\"TRACE\""};

// The level in force: `level` unless its name is empty, then INFO.
const LogLevel& EffectiveLevel(const LogLevel& level);

// A record of `record` is written under the threshold `configured`.
bool LevelAdmits(const LogLevel& configured, const LogLevel& record);

// The JSON form is the quoted name. Reading trims and upper-cases the raw JSON
// token and compares it with the quoted names; anything else reads as INFO.
std::string LogLevelToJson(const LogLevel& level);
LogLevel LogLevelFromJson(std::string_view raw_token);

}  // namespace logger
