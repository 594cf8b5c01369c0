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

struct FeatureUpdateOptions {
  config::OsPatchingPluginConfig cfg;
  std::shared_ptr<logger::Log> logger;
  // Installs or finalizes the update.
  std::shared_ptr<featureupdate::FeatureUpdater> updater;
  // The time limit the work runs under.
  std::shared_ptr<HandlingTimeController> time_handler;
  // The records' time stamps (the System's clock).
  base::Clock clock;
};

class FeatureUpdate {
 public:
  explicit FeatureUpdate(FeatureUpdateOptions options)
      : cfg_(std::move(options.cfg)),
        logger_(std::move(options.logger)),
        updater_(std::move(options.updater)),
        time_handler_(std::move(options.time_handler)),
        clock_(std::move(options.clock)) {}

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
  base::Clock clock_;
};

// The route on the production updater over the system's update agent,
// launcher, file system and environment, limited by FeatureUpdateTimeout,
// stamping its records by the system's clock.
protocol::HandleRoute NewFeatureUpdateRoute(const RouteContext& context);

}  // namespace handler
