#pragma once
// Turns what the capture saw into a scenario of the update-agent simulator
// (tests/wua_simulator) that answers the assessment's calls as the endpoint
// answered them: the updates and history entries with every property that
// was read, a property of another type than the agent's usual one under
// "properties" with its type, and a fault for every call that failed (its
// HRESULT and exception information) or whose answer the simulator would
// otherwise give differently (a count, a value of another type). Faults on
// objects that the simulator makes anew on every read name their class and
// the call they replace by its position among that member's calls (`skip`,
// `times`), so the replay, which makes the same calls in the same order,
// meets each one where the endpoint gave it.

#include <cstddef>
#include <string>
#include <vector>

#include "common/base/time.h"
#include "common/json/record.h"
#include "src/capture/call_log.h"

namespace capture {

// What the scenario's "name" and "capture" section say about the run.
struct CaptureFacts {
  std::string host;
  std::string program;     // file name and version
  base::Time captured_at;  // UTC
  std::string time_limit;  // as a duration text
  bool complete = true;    // false: cut short by the time limit
};

struct BuiltScenario {
  json::Value scenario;
  size_t installed = 0;
  size_t missing = 0;
  size_t history = 0;
  std::vector<std::string> not_read;  // empty for a complete capture
};

BuiltScenario BuildScenario(const CallLog& log, const CaptureFacts& facts);

}  // namespace capture
