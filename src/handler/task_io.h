#pragma once
// What every route handler uses to read its task input and build its reply.

#include <string>
#include <string_view>

#include "common/base/error.h"
#include "common/plugin/protocol/message.h"
#include "common/plugin/protocol/route.h"

namespace handler {

// A reply with "Content-Type" "text/json", the broker path, persist flag and
// request id headers when they are not empty, the transaction id, and a body
// over `body`.
protocol::Response CreateResponseBody(std::string_view body, std::string_view broker_path,
                                      std::string_view persist, protocol::ResponseStatus status,
                                      std::string_view request_id);

// The one error reply of the routes: the error's text as the body, to
// protocol::kErrorsBrokerPath, persisted, with `status`; the error goes with it.
protocol::RouteResult ErrorReply(const std::string& txid, const base::Error& err, protocol::ResponseStatus status = 500);

// The task input: the "Vantorel-Plugin-Task-Input" header's first value when
// the header is present (even empty), else the whole body.
base::Result<std::string> ExtractTaskInput(const protocol::Request& request);

}  // namespace handler
