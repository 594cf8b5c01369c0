#pragma once
// The plugin's routes, declared once and registered once: each entry is the
// route's path in the configuration's "pluginPath" and its factory. A new
// route is one declaration (its handler's Declaration) and one line here.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/plugin/protocol/route.h"
#include "src/config/config.h"
#include "src/handler/route_context.h"

namespace handler {

struct RouteEntry {
  // The field of the configuration's "pluginPath" that holds the route's path.
  std::string config::PluginPath::*path;
  NewRoute make;
};

// Every route, in the order the handlers are built.
std::span<const RouteEntry> RouteTable();

// The table's routes at the paths of `context.cfg`, every handler built now,
// before anything is read.
std::vector<std::shared_ptr<const protocol::Route>> BuildRoutes(const RouteContext& context);

}  // namespace handler
