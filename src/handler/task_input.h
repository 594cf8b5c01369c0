#pragma once
// How a route reads its task input: fetched (the header, else the body),
// decoded from Base64, then as the JSON of the route's record. A failure
// comes back instead as a value that says which step failed and with what,
// and each route words it (and logs it) itself.

#include <string>
#include <string_view>
#include <variant>

#include "common/base/base64.h"
#include "common/base/error.h"
#include "common/plugin/protocol/message.h"
#include "src/handler/task_io.h"

namespace handler {

enum class TaskInputStep { kFetch, kBase64, kJson };

struct TaskInputFailure {
  TaskInputStep step;
  std::string input;    // as fetched; empty when fetching failed
  std::string decoded;  // the Base64-decoded text, for a JSON failure
  base::Error cause;

  // An empty input fails as JSON; the routes that refuse it before any
  // decoding tell it apart with this.
  bool EmptyInput() const { return step != TaskInputStep::kFetch && input.empty(); }
};

template <class T>
struct TaskInput {
  std::string input;  // as fetched
  T record;
};

// The task input read, or the step that failed and with what.
template <class T>
using TaskInputRead = std::variant<TaskInput<T>, TaskInputFailure>;

template <class T>
TaskInputRead<T> ReadTaskInput(const protocol::Request& request, base::Result<T> (*decode)(std::string_view)) {
  auto input = ExtractTaskInput(request);
  if (!input.ok()) return TaskInputFailure{TaskInputStep::kFetch, "", "", input.error()};
  auto decoded = base::Base64Decode(*input);
  if (!decoded.ok()) return TaskInputFailure{TaskInputStep::kBase64, *input, "", decoded.error()};
  auto record = decode(*decoded);
  if (!record.ok()) return TaskInputFailure{TaskInputStep::kJson, *input, std::move(decoded).value(), record.error()};
  return TaskInput<T>{std::move(input).value(), std::move(record).value()};
}

}  // namespace handler
