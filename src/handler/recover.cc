/*
 * Turns a captured failure into text: a standard exception's message, otherwise, or for null, a
 * fixed text.
 */
#include "src/handler/recover.h"

#include <stdexcept>

namespace handler {

std::string recoveredValue(const std::exception_ptr& failure) {
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "unknown failure";
}

}  // namespace handler
