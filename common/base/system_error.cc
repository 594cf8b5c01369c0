/*
 * Builds SystemErrors from codes and recognizes the not-found ones among an error's causes.
 */
#include "common/base/system_error.h"

#include "common/base/file.h"

namespace base {

Error NewSystemError(uint32_t code, const std::string& prefix) {
  std::string text = SystemErrorText(code);
  // A code the system has no text for still yields a message naming it.
  if (text.empty()) text = "winapi error #" + std::to_string(code);
  return Error(std::make_shared<SystemError>(code, prefix + text));
}

bool IsNotExist(const Error& err) {
  const SystemError* sys = err.Find<SystemError>();
  return sys != nullptr && IsNotExistCode(sys->Code());
}

}  // namespace base
