#include <windows.h>

#include <string>

#include "common/runtime/util/process.h"
#include "common/base/windows/wide.h"

namespace util {

std::string ExecutablePathFromOs() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    // A full buffer means the path was cut; try again with more room.
    if (n < buf.size()) return base::Narrow(buf.data(), n);
    if (buf.size() >= 32768) return {};
    buf.resize(buf.size() * 2);
  }
}

}  // namespace util
