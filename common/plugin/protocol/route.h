#pragma once
// Routes: a path template and the handler that serves it.

#include <functional>
#include <optional>
#include <string>

#include "common/base/error.h"
#include "common/plugin/protocol/message.h"

namespace protocol {

// A handler's outcome: a reply, an error, both or neither (a handler that
// failed unexpectedly and caught it returns neither).
using RouteResult = base::Result<std::optional<Response>>;
using HandleRoute = std::function<RouteResult(const Request&)>;

struct Route {
  // A path template: "/literal/{name}/{name:pattern}".
  std::string Path;
  HandleRoute Handle;
};

}  // namespace protocol
