#pragma once
// Routes: a path template and the handler that serves it.

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "common/base/error.h"
#include "common/plugin/protocol/message.h"

namespace protocol {

// A handler's outcome: a reply; a failure, with or without the reply that
// reports it (the server logs the failure and answers with its own error
// reply); or, from a handler that failed unexpectedly and caught it, nothing.
class RouteResult {
 public:
  RouteResult(Response reply) : reply_(std::move(reply)) {}  // NOLINT: implicit, as a returned reply
  RouteResult(Response reply, base::Error error) : reply_(std::move(reply)), error_(std::move(error)) {}
  RouteResult(base::Error error) : error_(std::move(error)) {}  // NOLINT: implicit, as a returned error
  // The outcome of a handler whose work failed unexpectedly.
  static RouteResult Panicked() { return RouteResult(); }

  bool panicked() const { return !reply_ && !error_; }
  // The reply; null when there is none.
  const Response* reply() const { return reply_ ? &*reply_ : nullptr; }
  // The failure the reply reports; empty for an ordinary reply.
  const base::Error& error() const { return error_; }

 private:
  RouteResult() = default;

  std::optional<Response> reply_;
  base::Error error_;
};
using HandleRoute = std::function<RouteResult(const Request&)>;

struct Route {
  // A path template: "/literal/{name}/{name:pattern}".
  std::string Path;
  HandleRoute Handle;
};

}  // namespace protocol
