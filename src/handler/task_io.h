#pragma once
// What every route handler uses to read its task input and build its reply.

#include <string>
#include <string_view>

#include "common/base/error.h"
#include "common/plugin/protocol/message.h"

namespace handler {

// A reply with "Content-Type" "text/json", the broker path, persist flag and
// request id headers when they are not empty, the transaction id, and a body
// over `body`.
protocol::Response createResponseBody(std::string_view body, std::string_view broker_path,
                                      std::string_view persist, protocol::ResponseStatus status,
                                      std::string_view request_id);

// The task input: the "Vantorel-Plugin-Task-Input" header's first value when
// the header is present (even empty), else the whole body.
base::Result<std::string> extractTaskInput(const protocol::Request& request);

}  // namespace handler
