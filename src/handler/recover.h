#pragma once
// What a route handler logs when an unexpected failure unwinds it.

#include <exception>
#include <string>

namespace handler {

// The failure's value as text: an exception's message, else a fixed text.
std::string recoveredValue(const std::exception_ptr& failure);
// The running task's call stack as text. This build records none, so the
// text is empty.
std::string stackTrace();

}  // namespace handler
