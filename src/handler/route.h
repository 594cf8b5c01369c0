#pragma once
// What every route handler shares: the transaction id read once from the
// request, and the one catch of unexpected failures, wherever the route's
// work runs (the request's task, or the time limit's background task). A
// caught failure is logged as the route's panic line, with the failure's
// text and the steps it unwound (step_trail.h), and the route then answers
// with neither a reply nor an error.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/plugin/protocol/route.h"
#include "common/runtime/logger/logger.h"

namespace handler {

// The panic line of one route: its message code, the format (the failure's
// text, then where it happened) and the name of the route's outermost step.
struct PanicLine {
  const char* code;
  const char* format;
  const char* step;
};

// Runs `work`; an unexpected failure that unwinds it is logged as the panic
// line (its text and the steps it unwound, `panic.step` outermost) and goes
// no further. The failure's text, or nullopt when the work ended normally.
// Safe to call while another failure unwinds: each catch keeps its own trail.
std::optional<std::string> CatchPanic(logger::Log& log, const std::string& txid, const PanicLine& panic,
                                      const std::function<void()>& work);

// The first value of "X-Request-Id", or "".
std::string TransactionID(const protocol::Request& request);

using RouteWork = std::function<protocol::RouteResult(const std::string& txid)>;

// Runs `work` with the request's transaction id under the route's catch.
protocol::RouteResult RunRoute(logger::Log& log, const protocol::Request& request, const PanicLine& panic,
                               const RouteWork& work);

// `work` under the same catch, as a handler for another task to run; the
// time limit's background task calls it.
protocol::HandleRoute Guarded(std::shared_ptr<logger::Log> log, std::string txid, PanicLine panic,
                              std::function<protocol::RouteResult()> work);

}  // namespace handler
