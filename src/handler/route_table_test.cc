/*
 * Checks that building the table's routes puts each one at its configured path, and that a request
 * there reaches the intended handler.
 */
#include "src/handler/route_table.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/fakes/agent/fake_agent.h"
#include "tests/fakes/logger/recording_log.h"
#include "tests/fakes/system/fake_system.h"

namespace handler {
namespace {

using namespace std::chrono_literals;

// A reboot disabler whose Disable does nothing.
class NoDisabler final : public interfaces::RebootDisabler {
 public:
  void Disable(const std::string&) override {}
};

// Every configured path reaches the route the table pairs it with: a request
// without task input at each path is served by that route, which says so in
// its first INFO line.
TEST(RouteTableTest, EachConfiguredPathReachesItsOwnRoute) {
  config::OsPatchingPluginConfig cfg;
  // Each field gets a distinct path, so a route found at a path identifies the field it was
  // configured from.
  cfg.PluginPath = {"/p/assessment", "/p/install", "/p/disableWindows", "/p/disableOS", "/p/autoUpdates",
                    "/p/featureUpdate"};
  cfg.AssessmentTimeout = 60s;
  cfg.FeatureUpdateTimeout = 60s;
  fakes::FakeSystem fake;

  const struct {
    const char* path;
    const char* first_info;
  } cases[] = {
      {"/p/assessment", "received request with path /p/assessment"},
      {"/p/install", "received request with path: /p/install"},
      {"/p/disableWindows", "received auto update disable request"},
      {"/p/disableOS", "received auto update disable request"},
      {"/p/autoUpdates", "received request with path /p/autoUpdates"},
      {"/p/featureUpdate", "received request with path: /p/featureUpdate"},
  };
  // Each case gets a fresh log, fakes and routes, so the first INFO line checked is the one this
  // request produced.
  for (const auto& c : cases) {
    auto log = std::make_shared<fakes::RecordingLog>();
    fake.update_agent = std::make_shared<fakes::FakeAgent>();
    fake.reboot_disabler = std::make_shared<NoDisabler>();
    const auto routes = BuildRoutes({cfg, log, fake.System()});
    ASSERT_EQ(routes.size(), RouteTable().size());
    const protocol::Route* route = nullptr;
    for (const auto& r : routes) {
      if (r->Path == c.path) {
        // A second route at the same path would make the match ambiguous.
        ASSERT_EQ(route, nullptr) << "two routes at " << c.path;
        route = r.get();
      }
    }
    ASSERT_NE(route, nullptr) << c.path;
    protocol::Request request;
    request.Path = c.path;
    request.Headers.SetKeyValue(protocol::kHeaderRequestId, "tx-1");
    const protocol::RouteResult result = route->Handle(request);
    // A request with no task input and only a request id still gets a reply from every route.
    EXPECT_NE(result.reply(), nullptr) << c.path;
    const auto infos = log->Messages("INFO");
    ASSERT_FALSE(infos.empty()) << c.path;
    // The two disable routes log the same first line, so only their distinct paths tell them
    // apart.
    EXPECT_EQ(infos.front(), c.first_info);
  }
}

}  // namespace
}  // namespace handler
