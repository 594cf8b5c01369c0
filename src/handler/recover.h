#pragma once
// What a route handler logs when an unexpected failure unwinds it.

#include <exception>
#include <string>

namespace handler {

// The failure's value as text: an exception's message, else a fixed text.
std::string recoveredValue(const std::exception_ptr& failure);

}  // namespace handler
