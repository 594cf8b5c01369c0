/*
 * Resolves an open handle to its normalized drive-letter path, strips the "\\?\" prefix, and
 * rejects anything that is not on a lettered local volume.
 */
#include "common/base/windows/final_path.h"

#include <vector>

#include "common/base/format.h"
#include "common/base/system_error.h"
#include "common/base/windows/wide.h"

namespace base::win {

Result<std::string> FinalPathOf(HANDLE h, const std::string& path) {
  constexpr DWORD kFlags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
  std::vector<wchar_t> buf(MAX_PATH);
  DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), kFlags);
  // When the buffer is too small, n is the size needed including the terminator, so n + 1 is
  // always enough.
  if (n >= buf.size()) {
    buf.resize(n + 1);
    n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), kFlags);
  }
  if (n == 0 || n >= buf.size()) return NewSystemError(GetLastError(), "resolve " + path + ": ");
  std::string final = Narrow(buf.data(), n);
  // "\\?\C:\a" becomes "C:\a". A share becomes "UNC\server\...", which fails the local test.
  if (final.rfind("\\\\?\\", 0) == 0) final = final.substr(4);
  const bool local = final.size() >= 3 && final[1] == ':' && final[2] == '\\';
  if (!local) return Errorf("%s is not on a local volume (%s)", path, final);
  return final;
}

}  // namespace base::win
