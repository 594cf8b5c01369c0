/*
 * Decodes the plugin's JSON configuration in two stages. First the JSON is decoded into a private
 * ConfigFile, where the durations are still text. Then Parse copies the plain fields and converts
 * the five duration texts into the public OsPatchingPluginConfig. The static record tables give
 * the key names, nested records and readers that the decoder matches; each is built on first use
 * and kept for the process. Load reads the file at the cleaned path and hands its contents to
 * Parse, and every decode or duration failure comes back prefixed "parse config:".
 */
#include "src/config/config.h"

#include "common/base/file.h"
#include "common/base/file_path.h"
#include "common/base/format.h"
#include "common/base/status_macros.h"
#include "common/json/reader.h"

namespace config {
namespace {

// The file as written: durations are texts, parsed once the JSON decoded.
struct ConfigFile {
  PluginPath plugin_path;
  AgentPath agent_path;
  std::optional<logger::LogLevel> log_level;
  // Stays empty when its key is absent, and ParseDuration then rejects the empty text, so in
  // practice all five duration keys are required.
  std::string assessment_schedule;
  std::string assessment_timeout;
  std::string install_timeout;
  std::string feature_update_timeout;
  std::string request_timeout;
  // Zero when the key is absent, and Parse passes that zero through unchanged.
  int32_t max_log_size = 0;
  int32_t rotate = 0;
};

const json::Record<PluginPath>& PluginPathRecord() {
  // Built on the first call; the heap object is never deleted, so the returned reference stays
  // valid for the whole process.
  static const json::Record<PluginPath>& r = *new json::Record<PluginPath>("config.PluginPath", {
      json::Field<PluginPath>("assessment", &PluginPath::Assessment),
      json::Field<PluginPath>("install", &PluginPath::Install),
      json::Field<PluginPath>("disableWindowsUpdates", &PluginPath::DisableWindowsUpdates),
      json::Field<PluginPath>("disableOSUpdates", &PluginPath::DisableOSUpdates),
      json::Field<PluginPath>("autoUpdates", &PluginPath::AutoUpdates),
      json::Field<PluginPath>("featureUpdate", &PluginPath::FeatureUpdate),
  });
  return r;
}

const json::Record<AgentPath>& AgentPathRecord() {
  static const json::Record<AgentPath>& r = *new json::Record<AgentPath>("config.AgentPath", {
      json::Field<AgentPath>("assessment", &AgentPath::Assessment),
      json::Field<AgentPath>("install", &AgentPath::Install),
      json::Field<AgentPath>("featureUpdateInstall", &AgentPath::FeatureUpdateInstall),
  });
  return r;
}

// Any JSON value is a level: a string by its name, anything else INFO; null
// leaves the level absent.
base::Error ReadLogLevel(ConfigFile& c, const json::Value& v) {
  // A null value leaves log_level unset, the same as a missing key.
  if (v.is_null()) return {};
  // A string is passed as its dumped JSON text. Any other kind, such as 5 or {}, passes an empty
  // text, which the tests show reads as INFO.
  c.log_level = logger::LogLevelFromJson(v.is_string() ? v.dump() : "");
  return {};
}

const json::Record<ConfigFile>& ConfigFileRecord() {
  using F = json::Field<ConfigFile>;
  // F::Any hands the raw value to ReadLogLevel. The GoInt fields accept only JSON numbers, so "10"
  // given as a string fails. The record name appears in decode errors as
  // "OsPatchingPluginConfig.<key>".
  static const json::Record<ConfigFile>& r = *new json::Record<ConfigFile>("config.OsPatchingPluginConfig", {
      F("pluginPath", &ConfigFile::plugin_path, PluginPathRecord()),
      F("agentPath", &ConfigFile::agent_path, AgentPathRecord()),
      F::Any("logLevel", ReadLogLevel),
      F("assessmentSchedule", &ConfigFile::assessment_schedule),
      F("assessmentTimeout", &ConfigFile::assessment_timeout),
      F("installTimeout", &ConfigFile::install_timeout),
      F("featureUpdateTimeout", &ConfigFile::feature_update_timeout),
      F("requestTimeout", &ConfigFile::request_timeout),
      F::GoInt("maxLogFileSizeInMB", &ConfigFile::max_log_size),
      F::GoInt("oldLogFileToKeep", &ConfigFile::rotate),
  });
  return r;
}

// Decode and duration errors share this one prefix, and %w keeps the cause wrapped inside it.
base::Error ParseFailure(const base::Error& reason) { return base::Errorf("parse config: %w", reason); }

}  // namespace

base::Result<OsPatchingPluginConfig> Parse(std::string_view text) {
  ConfigFile file;
  // kFirstValue decodes only the first JSON value, so text after the closing brace is ignored;
  // empty input fails with "EOF".
  if (base::Error err = json::Decode(text, json::ParseMode::kFirstValue, ConfigFileRecord(), &file)) {
    return ParseFailure(err);
  }
  OsPatchingPluginConfig c;
  c.PluginPath = file.plugin_path;
  c.AgentPath = file.agent_path;
  c.LogLevel = file.log_level;
  // In this order, stopping at the first invalid text.
  const std::pair<const std::string*, base::Duration*> durations[] = {
      {&file.assessment_schedule, &c.AssessmentSchedule},
      {&file.assessment_timeout, &c.AssessmentTimeout},
      {&file.install_timeout, &c.InstallTimeout},
      {&file.feature_update_timeout, &c.FeatureUpdateTimeout},
      {&file.request_timeout, &c.RequestTimeout},
  };
  // Each text is paired with its destination so one loop converts all five. The first failure
  // returns at once, so with assessmentTimeout "10" and installTimeout "x", only the "missing
  // unit" error for "10" is reported.
  for (const auto& [text_value, field] : durations) {
    ASSIGN_OR_RETURN(auto value, base::ParseDuration(*text_value), ParseFailure(_));
    *field = value;
  }
  c.MaxLogSize = file.max_log_size;
  c.Rotate = file.rotate;
  return c;
}

base::Result<OsPatchingPluginConfig> Load(const std::string& path) {
  // The path is cleaned only for opening. The error quotes the path as given, while the reader's
  // own message names the cleaned path.
  ASSIGN_OR_RETURN(auto contents, base::ReadFile(base::CleanPath(path)), base::Errorf("read file %s: %w", path, _));
  return Parse(contents);
}

}  // namespace config
