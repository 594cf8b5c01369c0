#include "src/disable/windows_updates_handler.h"
#include "src/handler/auto_updates.h"

namespace handler {

std::shared_ptr<interfaces::OSAutoUpdatesHandler> NewOSAutoUpdatesHandler() { return disable::NewWindowsUpdatesHandler(); }

}  // namespace handler
