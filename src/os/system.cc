#include "src/os/system.h"

#include "src/microsoft/olewrapper/automation_service.h"

namespace os {

System NewSystem() {
  System system;
  system.registry = base::LocalMachineRegistry();
  system.launcher = base::SystemProcessLauncher();
  system.automation = std::make_shared<olewrapper::AutomationService>();
  system.message_lookup = dism::SystemMessage;
  system.env = base::GetEnv;
  return system;
}

}  // namespace os
