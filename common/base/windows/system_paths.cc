/*
 * Reads the Windows and system folders as UTF-8 through one helper that retries once with a larger
 * buffer.
 */
#include "common/base/system_paths.h"

#include <windows.h>

#include <vector>

#include "common/base/system_error.h"
#include "common/base/windows/wide.h"

namespace base {
namespace {

Result<std::string> Folder(UINT (*get)(LPWSTR, UINT), const char* what) {
  std::vector<wchar_t> buf(MAX_PATH);
  UINT n = get(buf.data(), static_cast<UINT>(buf.size()));
  // When the buffer is too small, the call returns the size it needs with its null: 301 for a
  // 300-character path, so the retry gets 302 units and returns 300.
  if (n >= buf.size()) {
    buf.resize(n + 1);
    n = get(buf.data(), static_cast<UINT>(buf.size()));
  }
  // Zero means failure; a result still too large means the path grew between the two calls.
  if (n == 0 || n >= buf.size()) return NewSystemError(GetLastError(), std::string(what) + ": ");
  return Narrow(buf.data(), n);
}

UINT WindowsFolder(LPWSTR buf, UINT size) { return GetSystemWindowsDirectoryW(buf, size); }
UINT SystemFolder(LPWSTR buf, UINT size) { return GetSystemDirectoryW(buf, size); }

}  // namespace

Result<std::string> WindowsDirectory() { return Folder(WindowsFolder, "GetSystemWindowsDirectory"); }
Result<std::string> SystemDirectory() { return Folder(SystemFolder, "GetSystemDirectory"); }

}  // namespace base
