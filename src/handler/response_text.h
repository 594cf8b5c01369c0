#pragma once
// A reply as text for the debug lines of the error replies: its headers, body,
// status and transaction id in braces.

#include <string>
#include <string_view>

#include "common/plugin/protocol/message.h"

namespace handler {

// `body` is the text the reply was built with (its stream is not read here).
std::string ResponseText(const protocol::Response& response, std::string_view body);

}  // namespace handler
