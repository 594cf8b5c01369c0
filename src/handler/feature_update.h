#pragma once
// The feature-update route: installs or finalizes one Windows feature update,
// as the task's metadata says, under the time limit, and answers with an
// installation result record.

#include <memory>
#include <string>
#include <variant>

#include "common/base/error.h"
#include "common/base/time.h"
#include "common/plugin/protocol/route.h"
#include "common/runtime/logger/logger.h"
#include "model/patching/installation_message.h"
#include "src/config/config.h"
#include "src/handler/route.h"
#include "src/handler/route_context.h"
#include "src/handler/timeout.h"
#include "src/microsoft/featureupdate/feature_updater.h"
#include "src/microsoft/wua/windows_update_agent.h"
#include "src/os/system.h"

namespace handler {

// What the feature-update work needs from the request.
struct FeatureUpdateInput {
  patching::OSInstallationInputMessage message;
  patching::OSPatchingMailboxMetadata metadata;
};

class FeatureUpdate {
 public:
  FeatureUpdate(config::OsPatchingPluginConfig cfg, std::shared_ptr<logger::Log> logger,
                std::shared_ptr<featureupdate::FeatureUpdater> updater,
                std::shared_ptr<HandlingTimeController> time_handler, base::Clock clock)
      : cfg_(std::move(cfg)),
        logger_(std::move(logger)),
        updater_(std::move(updater)),
        time_handler_(std::move(time_handler)),
        clock_(std::move(clock)) {}

  // The route over `update`, which its steps hold: the work may outlive the
  // request after a time-out.
  static RouteDeclaration<FeatureUpdateInput> Declaration(std::shared_ptr<FeatureUpdate> update);

 private:
  std::variant<FeatureUpdateInput, protocol::RouteResult> ReadRequest(const std::string& txid,
                                                                      const protocol::Request& request);
  protocol::RouteResult HandleFeatureUpdate(const std::string& txid, const patching::OSPatchingMailboxMetadata& metadata,
                                            const patching::OSInstallationInputMessage& message);
  protocol::RouteResult HandleFeatureUpdateTimeout(const std::string& txid,
                                                   const patching::OSPatchingMailboxMetadata& metadata,
                                                   const patching::OSInstallationInputMessage& message);
  protocol::RouteResult MakeResponse(const std::string& txid, const patching::OSInstallationResponseMessage& record);
  protocol::RouteResult ErrorResponse(const std::string& txid, const base::Error& err);

  config::OsPatchingPluginConfig cfg_;
  std::shared_ptr<logger::Log> logger_;
  std::shared_ptr<featureupdate::FeatureUpdater> updater_;
  std::shared_ptr<HandlingTimeController> time_handler_;
  // The records' time stamps.
  base::Clock clock_;
};

// The route on the production updater over the context's update agent and
// the system's launcher, file system and environment, limited by
// FeatureUpdateTimeout, stamping its records by the system's clock.
protocol::HandleRoute NewFeatureUpdateRoute(const RouteContext& context);

}  // namespace handler
