#pragma once
// The two disable routes: automatic updates and update checks both off, no
// task input. Registry failures stay in the log; the route answers 204.

#include <memory>
#include <string>

#include "common/base/error.h"
#include "common/base/registry.h"
#include "common/plugin/protocol/route.h"
#include "common/runtime/logger/logger.h"
#include "src/interfaces/os_auto_updates_handler.h"
#include "src/handler/route.h"

namespace handler {

inline constexpr char kDisableOSUpdatesBody[] = "DISABLE OS UPDATES";

class DisableOSUpdates {
 public:
  DisableOSUpdates(std::shared_ptr<logger::Log> logger, std::shared_ptr<interfaces::OSAutoUpdatesHandler> disabler)
      : logger_(std::move(logger)), disabler_(std::move(disabler)) {}

  protocol::RouteResult Handle(const protocol::Request& request);

 private:
  protocol::RouteResult Disable(const std::string& txid);

  std::shared_ptr<logger::Log> logger_;
  std::shared_ptr<interfaces::OSAutoUpdatesHandler> disabler_;
};

// A handler with its own policy worker; `logger` is the process-wide one.
std::shared_ptr<DisableOSUpdates> NewDisableOSUpdates(std::shared_ptr<logger::Log> logger,
                                                      std::shared_ptr<base::Registry> registry);

}  // namespace handler
