/*
 * Wraps the plugin's error record in a shared base::Error handle, and reads its missing-key flag
 * back from an error's cause tree.
 */
#include "src/errors/error.h"

#include <memory>

namespace errors {

base::Error Error::New(std::string message, bool err_not_exists) {
  return base::Error(std::make_shared<Error>(std::move(message), err_not_exists));
}

bool IsNotExists(const base::Error& err) {
  const Error* found = err.Find<Error>();
  return found != nullptr && found->ErrNotExists();
}

}  // namespace errors
