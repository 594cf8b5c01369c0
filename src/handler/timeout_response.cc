/*
 * Builds the time-out reply record with TimedOut set and encodes it as JSON nested under
 * "executionContext".
 */
#include "src/handler/timeout_response.h"

namespace handler {

timeoutResponse NewTimeoutResponse() {
  timeoutResponse r;
  r.ExecutionContext.TimedOut = true;
  return r;
}

std::string Encode(const timeoutResponse& v) {
  using R = timeoutResponse;
  // The record is built on first use and never freed.
  static const json::Record<R>& record = *new json::Record<R>("handler.timeoutResponse", {
      json::Field<R>("executionContext", &R::ExecutionContext, patching::ExecutionContextRecord()),
  });
  return json::Encode(record, v);
}

}  // namespace handler
