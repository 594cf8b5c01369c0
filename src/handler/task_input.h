#pragma once
// How a route reads its task input: fetched (the header, else the body),
// decoded from Base64, then as the JSON of the route's record. A failure
// comes back as a value that says which step failed and with what, and each
// route words it (and logs it) itself.

#include <optional>
#include <string>
#include <string_view>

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
  T record{};
  std::optional<TaskInputFailure> failure;
};

template <class T>
TaskInput<T> ReadTaskInput(const protocol::Request& request, base::Result<T> (*decode)(std::string_view)) {
  TaskInput<T> read;
  auto [input, err] = ExtractTaskInput(request);
  if (err) {
    read.failure = TaskInputFailure{TaskInputStep::kFetch, "", "", err};
    return read;
  }
  read.input = std::move(input);
  auto [decoded, decode_err] = base::Base64Decode(read.input);
  if (decode_err) {
    read.failure = TaskInputFailure{TaskInputStep::kBase64, read.input, "", decode_err};
    return read;
  }
  auto [record, json_err] = decode(decoded);
  if (json_err) {
    read.failure = TaskInputFailure{TaskInputStep::kJson, read.input, std::move(decoded), json_err};
    return read;
  }
  read.record = std::move(record);
  return read;
}

}  // namespace handler
