#pragma once

#include <string_view>

namespace protocol::http {

// The standard reason phrase of an HTTP status code; empty for codes
// without one.
std::string_view StatusText(int code);

}  // namespace protocol::http
