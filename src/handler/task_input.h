#pragma once
// How a route reads its task input: fetched (the header, else the body),
// decoded from Base64, then as the JSON of the route's record. Each route
// names the texts of its failures and its log lines along the way; what it
// leaves unnamed passes on as it came.

#include <functional>
#include <string>
#include <string_view>

#include "common/base/base64.h"
#include "common/base/error.h"
#include "common/base/format.h"
#include "common/plugin/protocol/message.h"
#include "src/handler/task_io.h"

namespace handler {

struct TaskInputSteps {
  // Formats that wrap a failure (%w); null passes it on unchanged.
  const char* extract_failed = nullptr;  // the failure
  const char* base64_failed = nullptr;   // the input (%s), the failure
  const char* json_failed = nullptr;     // the input (%s), the decoded text (%s), the failure
  // When set, an empty input fails with this error before any decoding.
  std::function<base::Error()> empty;
  // Log lines: the input as fetched, the input that goes on to decoding, a
  // Base64 failure.
  std::function<void(const std::string&)> fetched;
  std::function<void(const std::string&)> accepted;
  std::function<void(const base::Error&)> base64_error;
};

template <class T>
base::Result<T> ReadTaskInput(const protocol::Request& request, base::Result<T> (*decode)(std::string_view),
                              const TaskInputSteps& steps) {
  auto [input, err] = extractTaskInput(request);
  if (err) return {{}, steps.extract_failed ? base::Errorf(steps.extract_failed, err) : err};
  if (steps.fetched) steps.fetched(input);
  if (steps.empty && input.empty()) return {{}, steps.empty()};
  if (steps.accepted) steps.accepted(input);
  auto [decoded, decode_err] = base::Base64Decode(input);
  if (decode_err) {
    if (steps.base64_error) steps.base64_error(decode_err);
    return {{}, steps.base64_failed ? base::Errorf(steps.base64_failed, input, decode_err) : decode_err};
  }
  auto [record, json_err] = decode(decoded);
  if (json_err) return {{}, steps.json_failed ? base::Errorf(steps.json_failed, input, decoded, json_err) : json_err};
  return {std::move(record), {}};
}

}  // namespace handler
