#pragma once
// The bytes of one HTTP/1.1 reply. The reply carries "Connection: close"
// and no length: its end is the end of the stream.

#include <string>

#include "common/base/error.h"
#include "common/plugin/protocol/message.h"

namespace protocol::http {

// Reads the reply's body and returns the whole reply. A status outside
// 100..999 or a body read error is returned instead.
base::Result<std::string> SerializeResponse(const Response& response);

}  // namespace protocol::http
