#pragma once
// What the plugin reaches the operating system through: made once at
// start-up (NewSystem) and handed down to the components that need a part
// of it, so that tests give each component the fakes of tests/fakes instead.
// Only what already has a seam is here: the file system, the clock and the
// Windows folder are reached by free functions of common/base.

#include <memory>
#include <string>

#include "common/base/file_system.h"
#include "common/base/process_launcher.h"
#include "common/base/registry.h"
#include "src/microsoft/dism/dism_output.h"
#include "src/microsoft/olewrapper/automation.h"

namespace os {

struct System {
  // HKEY_LOCAL_MACHINE.
  std::shared_ptr<base::Registry> registry;
  // Starts programs (DISM, expand, PowerShell, the update box).
  std::shared_ptr<base::ProcessLauncher> launcher;
  // COM initialisation and the automation calls of the update agent.
  std::shared_ptr<olewrapper::Automation> automation;
  // The system's text for an error code, for DISM's results.
  dism::MessageLookup message_lookup;
  // The process's environment variables.
  base::EnvReader env;
};

// The operating system of this process.
System NewSystem();

}  // namespace os
