#pragma once
// What the plugin reaches the operating system through: made once at
// start-up (NewSystem) and handed down to the components that need a part
// of it, so that tests give each component the fakes of tests/fakes instead
// (tests/fakes/system gathers them). The Windows folder is still reached by a
// free function of common/base (system_paths.h).

#include <memory>
#include <string>

#include "common/base/file_system.h"
#include "common/base/file_system_seam.h"
#include "common/base/process_launcher.h"
#include "common/base/registry.h"
#include "common/base/system_message.h"
#include "common/base/time.h"
#include "common/runtime/logger/logger.h"
#include "src/interfaces/reboot_disabler.h"
#include "src/microsoft/olewrapper/automation.h"
#include "src/microsoft/wua/windows_update_agent.h"

namespace os {

struct System {
  // HKEY_LOCAL_MACHINE.
  std::shared_ptr<base::Registry> registry;
  // Starts programs (DISM, expand, PowerShell, the update box).
  std::shared_ptr<base::ProcessLauncher> launcher;
  // COM initialisation and the automation calls of the update agent.
  std::shared_ptr<olewrapper::Automation> automation;
  // The system's text for an error code (the codes in DISM's results).
  base::MessageLookup message_lookup;
  // The process's environment variables.
  base::EnvReader env;
  // Files and folders (the installers, the reboot disabler, the feature update).
  std::shared_ptr<base::FileSystem> file_system;
  // The current time, for the time stamps of the replies and of the log.
  base::Clock clock;
  // The Windows Update Agent (the assessment's lists, the installs), over
  // `automation`.
  std::shared_ptr<wua::WindowsUpdateAgent> update_agent;
  // Keeps Windows from restarting by itself after an assessment, through
  // `env` and `file_system`.
  std::shared_ptr<interfaces::RebootDisabler> reboot_disabler;
};

// The operating system of this process; its update agent and reboot disabler
// write to `log`.
System NewSystem(std::shared_ptr<logger::Log> log);

}  // namespace os
