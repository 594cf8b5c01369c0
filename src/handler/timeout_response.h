#pragma once
// The body of the assessment reply when the time limit runs out: only the
// execution context, nested under "executionContext".

#include <string>

#include "model/patching/assessment_message.h"

namespace handler {

struct timeoutResponse {
  patching::ExecutionContext ExecutionContext;
};

// The record of a handling that ran out of time: no error text, no duration,
// timed out.
timeoutResponse NewTimeoutResponse();

std::string Encode(const timeoutResponse& v);

}  // namespace handler
