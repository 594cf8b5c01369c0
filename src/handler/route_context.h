#pragma once
// What every route is made of at start-up, the same for all routes: each
// route's factory takes the parts it needs from it.

#include <memory>

#include "common/plugin/protocol/route.h"
#include "common/runtime/logger/logger.h"
#include "src/config/config.h"
#include "src/os/system.h"

namespace handler {

struct RouteContext {
  config::OsPatchingPluginConfig cfg;
  // The process-wide logger, at the configured level.
  std::shared_ptr<logger::Log> logger;
  // The operating system (fakes in tests).
  os::System system;
};

// One route's factory: its handler over `context`, its declaration built
// once (RouteHandler, route.h).
using NewRoute = protocol::HandleRoute (*)(const RouteContext& context);

}  // namespace handler
