#include "src/handler/timeout_response.h"

namespace handler {

timeoutResponse NewTimeoutResponse() {
  timeoutResponse r;
  r.ExecutionContext.TimedOut = true;
  return r;
}

void AppendJson(std::string& out, const timeoutResponse& v) {
  out += "{\"executionContext\":";
  patching::AppendJson(out, v.ExecutionContext);
  out += '}';
}

std::string Encode(const timeoutResponse& v) {
  std::string out;
  AppendJson(out, v);
  return out;
}

}  // namespace handler
