#pragma once
// The "Capture" command: reads what an assessment reads from this endpoint's
// Windows Update Agent and registry, by running the assessment's own reading
// code through recording decorators, and writes it as one scenario file of
// the update-agent simulator, so that the endpoint's assessment can be
// replayed under Wine. It changes nothing on the endpoint: no download, no
// install, no policy or task change; the reboot tasks are left alone. Like
// an assessment it registers the Microsoft Update service with the agent
// (AddService2), the one call of the assessment that the agent keeps. It
// writes only its output file, atomically.
//
//   vtl_os_patching_plugin.exe Capture [--timeout DURATION] [--config FILE] OUTPUT
//
// The time limit is --timeout (a duration such as "90s" or "30m"), else the
// configuration's "assessmentTimeout" (--config, else the plugin's default
// configuration file in the working folder). A capture cut short by it is
// still a complete scenario file that says so.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/app/app.h"
#include "common/base/duration.h"
#include "common/base/error.h"
#include "common/base/registry.h"
#include "common/runtime/logger/logger.h"
#include "src/capture/call_log.h"
#include "src/config/config.h"
#include "src/microsoft/olewrapper/automation.h"

namespace capture {

inline constexpr char kCommandName[] = "Capture";
inline constexpr char kUsage[] =
    "usage: vtl_os_patching_plugin.exe Capture [--timeout DURATION] [--config FILE] OUTPUT";
// The transaction id of the capture's log lines.
inline constexpr char kTransactionId[] = "capture";
// The exit status of a capture that wrote nothing. The command is run by
// hand, not by the agent, so it fails as command-line tools do.
inline constexpr int kFailedExitStatus = 1;

struct Options {
  std::string output;
  std::optional<base::Duration> timeout;
  std::string config;  // empty: the default configuration file
  bool help = false;
};

// The arguments after the command name.
base::Result<Options> ParseOptions(const std::vector<std::string>& args);

// What the capture reads the endpoint through: the system's COM and registry
// in the program, substitutes in tests.
struct Endpoint {
  std::shared_ptr<olewrapper::Automation> automation;
  std::shared_ptr<base::Registry> registry;
};

struct Recording {
  std::shared_ptr<CallLog> log;  // closed
  bool complete = false;         // false: the time limit came first
};

// Runs the assessment's reads (the update agent, then the pending-reboot
// keys) against `endpoint` on a task of its own and records them, for at
// most `limit`.
Recording Record(const Endpoint& endpoint, const config::OsPatchingPluginConfig& cfg,
                 std::shared_ptr<logger::Log> log, base::Duration limit);

// The whole command, logging to `log` (the plugin's logger, handed over by
// the process entry) until the configuration, when it is read, sets the
// level (plugin::UpdateLogger). `print` receives the one line that says what
// was written; an error is returned (and printed) when nothing was.
base::Error RunCommand(const std::vector<std::string>& args, const std::function<void(std::string_view)>& print,
                       std::shared_ptr<logger::Log> log);

// The same on the given endpoint, for tests.
base::Error RunCommand(const std::vector<std::string>& args, const std::function<void(std::string_view)>& print,
                       std::shared_ptr<logger::Log> log, const Endpoint& endpoint);

// The COM automation and registry of the operating system (os::NewSystem).
Endpoint SystemEndpoint();

// The command as the program's command line offers it, logging to `log`
// and printing on standard output; `failed` is called when the capture
// wrote nothing.
app::Command AppCommand(std::shared_ptr<logger::Log> log, std::function<void()> failed);

}  // namespace capture
