#include "src/handler/timeout_response.h"

namespace handler {

timeoutResponse NewTimeoutResponse() {
  timeoutResponse r;
  r.ExecutionContext.TimedOut = true;
  return r;
}

std::string Encode(const timeoutResponse& v) {
  static const json::Record<timeoutResponse>& record = *new json::Record<timeoutResponse>("handler.timeoutResponse", {
      json::Field<timeoutResponse>("executionContext", &timeoutResponse::ExecutionContext,
                                   patching::ExecutionContextRecord()),
  });
  return json::Encode(record, v);
}

}  // namespace handler
