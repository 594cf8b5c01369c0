/*
 * Builds the platform's auto-updates handler by handing the log and registry on to
 * disable::NewWindowsUpdatesHandler and returning what it makes.
 */
#include "src/disable/windows_updates_handler.h"
#include "src/handler/auto_updates.h"

namespace handler {

std::shared_ptr<interfaces::OSAutoUpdatesHandler> NewOSAutoUpdatesHandler(std::shared_ptr<logger::Log> log,
                                                                          std::shared_ptr<base::Registry> registry) {
  return disable::NewWindowsUpdatesHandler(std::move(log), std::move(registry));
}

}  // namespace handler
