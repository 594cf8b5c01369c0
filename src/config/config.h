#pragma once
// The plugin's configuration, read once from the JSON file named on the
// command line and shared read-only for the life of the process.

#include <cstdint>
#include <optional>
#include <string>

#include "common/base/duration.h"
#include "common/base/error.h"
#include "common/runtime/logger/level.h"

namespace config {

// The route paths the server registers.
struct PluginPath {
  std::string Assessment;
  std::string Install;
  std::string DisableWindowsUpdates;
  std::string DisableOSUpdates;
  std::string AutoUpdates;
  std::string FeatureUpdate;
};

// Broker paths that handlers put into successful replies.
struct AgentPath {
  std::string Assessment;
  std::string Install;
  std::string FeatureUpdateInstall;
};

struct OsPatchingPluginConfig {
  ::config::PluginPath PluginPath;  // qualified: the field has its type's name
  ::config::AgentPath AgentPath;
  std::optional<::logger::LogLevel> LogLevel;  // absent when the key is missing or null
  base::Duration AssessmentSchedule{0};
  base::Duration AssessmentTimeout{0};
  base::Duration InstallTimeout{0};
  base::Duration FeatureUpdateTimeout{0};
  base::Duration RequestTimeout{0};
  int32_t MaxLogSize = 0;
  int32_t Rotate = 0;
};

// Reads and decodes the configuration file. Errors read
// "read file <path>: <reason>" or "parse config: <reason>".
base::Result<OsPatchingPluginConfig> Load(const std::string& path);

// Decodes configuration text (the part of Load after reading the file).
base::Result<OsPatchingPluginConfig> Parse(std::string_view text);

}  // namespace config
