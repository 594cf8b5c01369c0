#pragma once
// What every route handler shares: the transaction id read once from the
// request, and the one catch of unexpected failures, wherever the route's
// work runs (the request's task, or the time limit's background task). A
// caught failure is logged as the route's panic line, with the failure's
// text and the steps it unwound (step_trail.h), and the route then answers
// RouteResult::Panicked().
//
// A route is declared as data (RouteDeclaration): its panic line, how it
// reads the request into its work's input, the time limit the work runs
// under and the work itself. RunRoute runs any declaration, so a handler
// keeps only its work. The declaration is built once, when the route table
// is (RouteHandler), and serves every request.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "common/plugin/protocol/route.h"
#include "common/runtime/logger/logger.h"
#include "src/handler/timeout.h"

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

// `work` under the same catch, as a handler for another task to run; the
// time limit's background task calls it.
protocol::HandleRoute Guarded(std::shared_ptr<logger::Log> log, std::string txid, PanicLine panic,
                              std::function<protocol::RouteResult()> work);

// The input of a route that reads nothing from the request.
struct NoInput {};

// One route. `Input` is what its work needs from the request.
template <class Input>
struct RouteDeclaration {
  // The work's input, or the reply that refuses the request. Null: the
  // route reads nothing. `timeout` is the request's time-limit header, for a
  // route that passes a limit on in its input.
  using Read = std::function<std::variant<Input, protocol::RouteResult>(
      const std::string& txid, const TimeoutHeader& timeout, const protocol::Request& request)>;
  using Work = std::function<protocol::RouteResult(const std::string& txid, const Input& input)>;

  PanicLine panic;
  Read read;
  // Null: the work runs on the request's own task. Otherwise it runs on a
  // background task under the limit, and `on_timeout` answers when the
  // limit passes first; both must then hold what they use.
  std::shared_ptr<HandlingTimeController> time_limit;
  Work work;
  Work on_timeout;
};

// Runs a declared route for one request, reading its transaction id and its
// time-limit header once.
template <class Input>
protocol::RouteResult RunRoute(const std::shared_ptr<logger::Log>& log, const RouteDeclaration<Input>& route,
                               const protocol::Request& request) {
  const std::string txid = TransactionID(request);
  const TimeoutHeader timeout = ReadTimeoutHeader(request);
  protocol::RouteResult result = protocol::RouteResult::Panicked();
  CatchPanic(*log, txid, route.panic, [&] {
    Input input{};
    if (route.read) {
      auto read = route.read(txid, timeout, request);
      if (auto* refused = std::get_if<protocol::RouteResult>(&read)) {
        result = std::move(*refused);
        return;
      }
      input = std::get<Input>(std::move(read));
    }
    if (!route.time_limit) {
      result = route.work(txid, input);
      return;
    }
    result = route.time_limit->WithTimeout(
        txid, timeout, request, Guarded(log, txid, route.panic, [work = route.work, txid, input] { return work(txid, input); }),
        [on_timeout = route.on_timeout, txid, input](const protocol::Request&) { return on_timeout(txid, input); });
  });
  return result;
}

// The handler the route table holds for `handler`'s route. Every handler class
// declares its route once, in `static RouteDeclaration<Input>
// Declaration(std::shared_ptr<Handler>)`, whose steps hold the handler (a
// time-limited work may outlive the request); that declaration is built here,
// at start-up, and serves every request.
template <class Handler>
protocol::HandleRoute RouteHandler(std::shared_ptr<logger::Log> log, std::shared_ptr<Handler> handler) {
  return [log = std::move(log), route = Handler::Declaration(std::move(handler))](const protocol::Request& request) {
    return RunRoute(log, route, request);
  };
}

}  // namespace handler
