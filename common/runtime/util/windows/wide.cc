/*
 * Converts UTF-16 to UTF-8 in two passes: the first measures the output, the second fills it.
 * Empty input or a failed measurement gives "".
 */
#include "common/runtime/util/windows/wide.h"

#include <windows.h>

namespace util {

std::string WideToUtf8(const wchar_t* text, size_t length) {
  if (length == 0) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace util
