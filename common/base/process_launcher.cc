#include "common/base/process_launcher.h"

#include <cstdio>

namespace base {

Error ExitStatusError(uint32_t code) {
  // Codes up to 65535 print in decimal; larger ones, such as 0x80070005, in hexadecimal.
  if (code < 65536) return NewError("exit status " + std::to_string(code));
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%x", code);
  return NewError(std::string("exit status ") + hex);
}

}  // namespace base
