#pragma once
// The auto-updates route: sets automatic updates and the user's access to
// update checks as the task input asks. Registry failures stay in the log;
// the route answers 204 with its fixed body.

#include <memory>
#include <string>
#include <variant>

#include "common/base/error.h"
#include "common/base/registry.h"
#include "common/plugin/protocol/route.h"
#include "common/runtime/logger/logger.h"
#include "model/patching/auto_updates_message.h"
#include "src/config/config.h"
#include "src/interfaces/os_auto_updates_handler.h"
#include "src/handler/route.h"
#include "src/handler/route_context.h"

namespace handler {

inline constexpr char kOSAutoUpdatesBody[] = "OS AUTO UPDATES";

class OSAutoUpdates {
 public:
  OSAutoUpdates(config::OsPatchingPluginConfig cfg, std::shared_ptr<logger::Log> logger,
                std::shared_ptr<interfaces::OSAutoUpdatesHandler> handler)
      : cfg_(std::move(cfg)), logger_(std::move(logger)), handler_(std::move(handler)) {}

  // The route over `updates`.
  static RouteDeclaration<patching::OSPatchingAutoUpdatesInputMessage> Declaration(
      std::shared_ptr<OSAutoUpdates> updates);

 private:
  std::variant<patching::OSPatchingAutoUpdatesInputMessage, protocol::RouteResult> ReadRequest(
      const std::string& txid, const protocol::Request& request);
  protocol::RouteResult Apply(const std::string& txid, const patching::OSPatchingAutoUpdatesInputMessage& message);

  config::OsPatchingPluginConfig cfg_;
  std::shared_ptr<logger::Log> logger_;
  std::shared_ptr<interfaces::OSAutoUpdatesHandler> handler_;
};

// The route with this platform's policy worker on the system's registry.
protocol::HandleRoute NewOSAutoUpdatesRoute(const RouteContext& context);

// The policy worker of this platform: the registry worker on `registry`
// writing to `log` on Windows, none elsewhere.
std::shared_ptr<interfaces::OSAutoUpdatesHandler> NewOSAutoUpdatesHandler(std::shared_ptr<logger::Log> log,
                                                                          std::shared_ptr<base::Registry> registry);

}  // namespace handler
