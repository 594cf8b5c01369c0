/*
 * Carries the process from its arguments to the request server. The production StartupAction
 * builds the System and hands the second form a callback that moves the System into a
 * handler::Server. The second form resolves the paths, loads the configuration, reconfigures the
 * early logger and serves once. The default file names and the clar::ServiceInit singleton are
 * process-wide state shared across these steps. A failure is printed on standard output and
 * returned, and nothing is served.
 */
#include "src/startup.h"

#include <cstdio>

#include "common/base/format.h"
#include "common/clar/service_init.h"
#include "common/pluginUtils/process_mitigations.h"
#include "src/handler/server.h"
#include "src/os/system.h"

namespace plugin {
namespace {

logger::Config PluginLoggerConfig() {
  logger::Config c;
  c.ServiceName = kServiceName;
  c.Destination = logger::kStderr;
  return c;
}

// Plain text on standard output, in place of a reply: no line break after it.
void PrintOnStdout(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

// A function-local static returned by reference, so StartupAction can overwrite it and tests can
// restore it.
std::string& DefaultConfigFileName() {
  static std::string name = "os-patching_agent_plugin_cfg.json";
  return name;
}

std::string& DefaultLogFileName() {
  static std::string name = "vtl_os_patching_plugin.log";
  return name;
}

base::Result<std::shared_ptr<logger::Log>> CreateLogger() {
  logger::Config c = PluginLoggerConfig();
  c.MaxSize = 50;
  c.MaxBackups = 1;
  c.LogLevel = logger::kInfo;
  return logger::Create(c);
}

base::Result<std::shared_ptr<logger::Log>> UpdateLogger(const config::OsPatchingPluginConfig& cfg, base::Clock clock) {
  logger::Config c = PluginLoggerConfig();
  c.Clock = std::move(clock);
  c.MaxSize = cfg.MaxLogSize;
  c.MaxBackups = cfg.Rotate;
  // Without a configured level the logger keeps INFO.
  c.LogLevel = cfg.LogLevel.value_or(logger::kInfo);
  return logger::Update(c);
}

// Checks only the suffix, so "C:\\A\\x-os-patching_agent_plugin_cfg.json" gives "C:\\A\\x-". The
// size test keeps the offset from going negative when the path is shorter than the name.
std::string PluginHomeDir(const std::string& config_path, const std::string& default_config_name) {
  if (config_path.size() >= default_config_name.size() &&
      config_path.compare(config_path.size() - default_config_name.size(), default_config_name.size(),
                          default_config_name) == 0) {
    return config_path.substr(0, config_path.size() - default_config_name.size());
  }
  return config_path;
}

base::Error StartupAction(const std::vector<std::string>& args, std::shared_ptr<logger::Log> process_log) {
  // Made before the logger is reconfigured, which then takes the System's
  // clock. Its workers write to the logger the process entry made: the
  // reconfiguration changes that logger in place.
  os::System system = os::NewSystem(std::move(process_log));
  // Copied out because the lambda below moves `system` into the server, after the logger has
  // already taken this clock.
  const base::Clock clock = system.clock;
  return StartupAction(args, clock,
                       [&system](const config::OsPatchingPluginConfig& cfg, std::shared_ptr<logger::Log> log,
                                 const std::string&) {
                         // Capturing `system` by reference holds because serve runs before
                         // StartupAction returns.
                         handler::Server server;
                         server.Process(cfg, log, std::move(system));
                       });
}

base::Error StartupAction(const std::vector<std::string>& args, base::Clock clock, const ServeFunc& serve) {
  clar::ServiceInit& init = clar::GetServiceInit();
  // With six or more arguments, arguments 1 and 2 become the default names. The configuration path
  // then equals the default name, so the home directory comes out empty.
  if (args.size() > 5) {
    DefaultConfigFileName() = args[kConfigIndex];
    DefaultLogFileName() = args[kLogIndex];
  }
  init.SetupOsArgs(DefaultConfigFileName(), DefaultLogFileName(), args, kConfigIndex, kLogIndex);

  auto cfg_result = config::Load(init.GetConfigPath());
  if (!cfg_result.ok()) {
    const base::Error& err = cfg_result.error();
    PrintOnStdout(base::Sprintf("Error while reading config: %v", err));
    return err;
  }
  auto cfg = std::move(cfg_result).value();
  auto log_result = UpdateLogger(cfg, std::move(clock));
  if (!log_result.ok()) {
    const base::Error& log_err = log_result.error();
    PrintOnStdout(base::Sprintf("Error while initializing a logger: %s", log_err));
    return log_err;
  }
  auto log = std::move(log_result).value();
  // Set before the logger existed; only now can the configured level admit
  // these lines.
  for (const std::string& refused : pluginUtils::RefusedProcessMitigations()) {
    log->Debug("", "process mitigation not applied: %s", refused);
  }
  // Takes the path that ServiceInit resolved rather than args[1], which may be absent or empty.
  serve(cfg, log, PluginHomeDir(init.GetConfigPath(), DefaultConfigFileName()));
  return {};
}

}  // namespace plugin
