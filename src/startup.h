#pragma once
// What happens between the process entry and the request server: the early
// logger, the configuration, the reconfigured logger, the home directory.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/base/error.h"
#include "common/base/time.h"
#include "common/runtime/logger/logger.h"
#include "src/config/config.h"

namespace plugin {

inline constexpr char kServiceName[] = "DAVADAVI-ZE-DADARE";
inline constexpr int kConfigIndex = 1;
inline constexpr int kLogIndex = 2;

// The process-wide default file names; the start-up action may replace them.
std::string& DefaultConfigFileName();
std::string& DefaultLogFileName();

// The plugin's logger on standard error, before the configuration is known;
// the process entry hands it to the command that runs.
base::Result<std::shared_ptr<logger::Log>> CreateLogger();
// The same logger at the configured level, stamping its lines by `clock`.
base::Result<std::shared_ptr<logger::Log>> UpdateLogger(const config::OsPatchingPluginConfig& cfg,
                                                        base::Clock clock);

// The plugin home directory: the configuration path without the default
// configuration file name at its end (the separator stays), or the path
// unchanged when it ends otherwise.
std::string PluginHomeDir(const std::string& config_path, const std::string& default_config_name);

// What the start-up action hands its results to: the request server.
using ServeFunc = std::function<void(const config::OsPatchingPluginConfig& cfg, std::shared_ptr<logger::Log> log,
                                     const std::string& plugin_home_dir)>;

// The start-up action run by the command-line application. `process_args`
// is the raw argument list (argument 0 the program); `process_log` is the logger the
// process entry made, which the System's workers write to. The second form lets
// tests take the server's place; the logger stamps its lines by `clock`
// from then on (the System's in production).
base::Error StartupAction(const std::vector<std::string>& process_args, std::shared_ptr<logger::Log> process_log);
base::Error StartupAction(const std::vector<std::string>& process_args, base::Clock clock, const ServeFunc& serve);

}  // namespace plugin
