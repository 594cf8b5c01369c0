#pragma once
// The value of a failure caught by `catch (...)`, as text for the log or a reply.

#include <exception>
#include <string>

namespace base {

// Call inside a catch block: what() of a standard exception, else a fixed text.
inline std::string CurrentFailureText() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

}  // namespace base
