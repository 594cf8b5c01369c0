#include "src/os/system.h"

#include "src/microsoft/olewrapper/ole_service.h"
#include "src/microsoft/olewrapper/ole_util_service.h"

namespace os {

System NewSystem() {
  System system;
  system.registry = base::LocalMachineRegistry();
  system.launcher = base::SystemProcessLauncher();
  system.ole = std::make_shared<olewrapper::OleService>();
  system.ole_util = std::make_shared<olewrapper::OleUtilService>();
  system.message_lookup = dism::SystemMessage;
  system.env = base::GetEnv;
  return system;
}

}  // namespace os
