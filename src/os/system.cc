/*
 * Builds the production System by filling each of its seams with the local machine's
 * implementation, and wires the update agent over the shared automation service.
 */
#include "src/os/system.h"

#include "src/microsoft/rebootdisabler/reboot_disabler.h"
#include "src/microsoft/olewrapper/automation_service.h"
#include "src/microsoft/wua/service.h"

namespace os {

System NewSystem(std::shared_ptr<logger::Log> log) {
  System system;
  system.registry = base::LocalMachineRegistry();
  system.launcher = base::SystemProcessLauncher();
  system.automation = std::make_shared<olewrapper::AutomationService>();
  system.message_lookup = base::SystemMessage;
  system.env = base::GetEnv;
  system.file_system = base::LocalFileSystem();
  system.clock = base::Time::Now;
  system.update_agent = wua::NewService(log, system.automation);
  // This is the last use of `log`, so it is moved; `env` and `file_system` must already be set by
  // this point.
  system.reboot_disabler = rebootdisabler::NewRebootDisabler(std::move(log), system.env, system.file_system);
  return system;
}

}  // namespace os
