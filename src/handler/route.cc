#include "src/handler/route.h"

#include "common/base/current_failure.h"
#include "common/base/step_trail.h"

namespace handler {
namespace {

protocol::RouteResult RunCaught(logger::Log& log, const std::string& txid, const PanicLine& panic,
                                const std::function<protocol::RouteResult()>& work) {
  base::FailureTrail trail;
  try {
    base::TraceStep step(panic.step);
    return work();
  } catch (...) {
    log.Error(txid, panic.code, panic.format, base::CurrentFailureText(), trail.Describe());
  }
  return {};
}

}  // namespace

std::string TransactionID(const protocol::Request& request) {
  return request.Headers.GetKeyValue(protocol::kHeaderRequestId);
}

protocol::RouteResult RunRoute(logger::Log& log, const protocol::Request& request, const PanicLine& panic,
                               const RouteWork& work) {
  const std::string txid = TransactionID(request);
  return RunCaught(log, txid, panic, [&] { return work(txid); });
}

protocol::HandleRoute Guarded(std::shared_ptr<logger::Log> log, std::string txid, PanicLine panic,
                              std::function<protocol::RouteResult()> work) {
  return [log = std::move(log), txid = std::move(txid), panic, work = std::move(work)](const protocol::Request&) {
    return RunCaught(*log, txid, panic, work);
  };
}

}  // namespace handler
