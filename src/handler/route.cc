/*
 * Runs route work under one catch, which logs an unexpected failure as the route's panic line and
 * hands back its text. Guarded wraps the same catch around work, so the time limit's background
 * task can run that work as a handler.
 */
#include "src/handler/route.h"

#include "common/base/current_failure.h"
#include "common/base/step_trail.h"

namespace handler {

std::optional<std::string> CatchPanic(logger::Log& log, const std::string& txid, const PanicLine& panic,
                                      const std::function<void()>& work) {
  // A trail of its own: the catch may run while another failure unwinds.
  base::FailureTrail trail{base::FailureTrail::Separate{}};
  try {
    // Opened inside the try, so the step named by panic.step is the outermost step the trail
    // records as the failure unwinds.
    base::TraceStep step(panic.step);
    work();
    return std::nullopt;
  } catch (...) {
    std::string text = base::CurrentFailureText();
    log.Error(txid, panic.code, panic.format, text, trail.Describe());
    return text;
  }
}

std::string TransactionID(const protocol::Request& request) {
  return request.Headers.GetKeyValue(protocol::kHeaderRequestId);
}

protocol::HandleRoute Guarded(std::shared_ptr<logger::Log> log, std::string txid, PanicLine panic,
                              std::function<protocol::RouteResult()> work) {
  return [log = std::move(log), txid = std::move(txid), panic, work = std::move(work)](const protocol::Request&) {
    // Stays Panicked when the work throws, because the assignment inside the lambda never
    // completes.
    protocol::RouteResult result = protocol::RouteResult::Panicked();
    CatchPanic(*log, txid, panic, [&] { result = work(); });
    return result;
  };
}

}  // namespace handler
