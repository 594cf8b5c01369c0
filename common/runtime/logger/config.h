#pragma once
// The configuration of one named logger.

#include <string>
#include <string_view>

#include "common/base/time.h"
#include "common/runtime/logger/destination.h"
#include "common/runtime/logger/level.h"

namespace logger {

// "JSON" selects the JSON layout; any other text, the empty one included, the
// text layout.
using LogFormat = std::string;
inline constexpr std::string_view kTextFormat = "Text";
inline constexpr std::string_view kJsonFormat = "JSON";

struct Config {
  std::string Name;            // registry name; empty: the process name
  std::string FileName;        // log file; empty: derived from the names
  int MaxSize = 0;             // MB per file; below 1: 20 (file output only)
  int MaxAge = 0;              // days to keep rotated files; below 1: 30
  int MaxBackups = 0;          // rotated files to keep; below 1: 5
  std::string ServiceName;     // empty: the process name
  std::string ServiceVersion;
  std::string ServiceOwner;
  std::string CommitSHA;
  std::string BuildNumber;
  std::string BuildVersion;
  std::string CurrentEnvironment;
  std::string Filler;          // host name when the real one cannot be read; empty: "-"
  logger::LogLevel LogLevel;   // empty name: INFO
  logger::Destination Destination;
  logger::LogFormat LogFormat;  // empty: "Text"
  // Extra call frames to skip for the caller position. Positions are captured
  // at the call site (there is no call stack to walk), so it is kept but has
  // no effect.
  int RelativeCallDepth = 0;
  // The time stamps' clock; empty: base::Time::Now.
  base::Clock Clock;

  Config Clone() const { return *this; }
};

// The log file of `config`: its FileName, or else the process name (followed
// by "-" and Name without spaces when Name is another name) with ".log", in
// the process directory. The result is stored in FileName.
std::string DeriveFileName(Config& config);

}  // namespace logger
