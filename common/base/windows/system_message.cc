#include <windows.h>

#include "common/base/system_message.h"
#include "common/base/windows/wide.h"

namespace base {

std::optional<std::string> SystemMessage(uint32_t code) {
  // Inserts are left as they stand: no arguments are passed, and a message
  // with inserts would otherwise read arguments that do not exist.
  constexpr DWORD kFlags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  constexpr DWORD kBufferUnits = 500;
  wchar_t buf[kBufferUnits];
  const DWORD n = FormatMessageW(kFlags, nullptr, code, 0, buf, kBufferUnits, nullptr);
  if (n == 0) return std::nullopt;
  return Narrow(buf, n);
}

}  // namespace base
