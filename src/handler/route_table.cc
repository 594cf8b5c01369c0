/*
 * Pairs each configured path field with its route factory and turns the pairs into routes,
 * building every handler once at start-up, in table order.
 */
#include "src/handler/route_table.h"

#include "src/handler/assessment.h"
#include "src/handler/auto_updates.h"
#include "src/handler/disable_updates.h"
#include "src/handler/feature_update.h"
#include "src/handler/patch_install.h"

namespace handler {
namespace {

// The two disable routes do the same; each has a handler and a policy worker
// of its own.
constexpr RouteEntry kRoutes[] = {
    {&config::PluginPath::Assessment, NewAssessmentRoute},
    {&config::PluginPath::Install, NewPatchInstallRoute},
    {&config::PluginPath::DisableWindowsUpdates, NewDisableOSUpdatesRoute},
    {&config::PluginPath::DisableOSUpdates, NewDisableOSUpdatesRoute},
    {&config::PluginPath::AutoUpdates, NewOSAutoUpdatesRoute},
    {&config::PluginPath::FeatureUpdate, NewFeatureUpdateRoute},
};

}  // namespace

std::span<const RouteEntry> RouteTable() { return kRoutes; }

// One Route per entry: the two disable entries share a factory but get two routes, each with a
// handler of its own.
std::vector<std::shared_ptr<const protocol::Route>> BuildRoutes(const RouteContext& context) {
  std::vector<std::shared_ptr<const protocol::Route>> routes;
  for (const RouteEntry& entry : RouteTable()) {
    // The member pointer selects the path; for example, the Install entry reads
    // context.cfg.PluginPath.Install, which is "/p/install" in the table test.
    routes.push_back(
        std::make_shared<const protocol::Route>(protocol::Route{context.cfg.PluginPath.*entry.path, entry.make(context)}));
  }
  return routes;
}

}  // namespace handler
