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
#include "src/handler/route_context.h"

namespace handler {

inline constexpr char kDisableOSUpdatesBody[] = "DISABLE OS UPDATES";

class DisableOSUpdates {
 public:
  DisableOSUpdates(std::shared_ptr<logger::Log> logger, std::shared_ptr<interfaces::OSAutoUpdatesHandler> disabler)
      : logger_(std::move(logger)), disabler_(std::move(disabler)) {}

  // The route over `disable`.
  static RouteDeclaration<NoInput> Declaration(std::shared_ptr<DisableOSUpdates> disable);

 private:
  protocol::RouteResult Disable(const std::string& txid);

  std::shared_ptr<logger::Log> logger_;
  std::shared_ptr<interfaces::OSAutoUpdatesHandler> disabler_;
};

// The route with a policy worker of its own on the system's registry.
protocol::HandleRoute NewDisableOSUpdatesRoute(const RouteContext& context);

}  // namespace handler
