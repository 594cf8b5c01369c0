/*
 * Reads a whole file into memory and turns Windows error codes into text for error messages.
 */
#include <windows.h>

#include "common/base/file.h"
#include "common/base/file_path.h"
#include "common/base/windows/open_flags.h"
#include "common/base/windows/scoped_handle.h"
#include "common/base/windows/wide.h"

namespace base {

PathStyle NativePathStyle() { return PathStyle::kWindows; }

std::string SystemErrorText(uint32_t code) {
  constexpr DWORD kFlags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY;
  wchar_t buf[512];
  // US English text is tried first; language 0 then falls back to the system's default lookup.
  DWORD n = FormatMessageW(kFlags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), buf, 512, nullptr);
  if (n == 0) n = FormatMessageW(kFlags, nullptr, code, 0, buf, 512, nullptr);
  if (n == 0) return "";
  while (n > 0 && (buf[n - 1] == L'\n' || buf[n - 1] == L'\r')) --n;
  return Narrow(buf, n);
}

namespace {

std::string ErrorText(DWORD code) {
  std::string text = SystemErrorText(code);
  // An unknown code reads, for example, as "winapi error #1234".
  return text.empty() ? "winapi error #" + std::to_string(code) : text;
}

}  // namespace

Result<std::string> ReadFile(const std::string& path) {
  // Read and write sharing let others keep the file open. Backup semantics lets a folder handle
  // open too.
  win::ScopedFileHandle file(CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS | win::kNoImpersonation,
                                nullptr));
  if (!file.IsValid()) return NewError("open " + path + ": " + ErrorText(GetLastError()));
  std::string data;
  char buf[65536];
  while (true) {
    DWORD got = 0;
    if (!::ReadFile(file.Get(), buf, sizeof buf, &got, nullptr)) {
      const DWORD err = GetLastError();
      // A pipe reports its end as ERROR_BROKEN_PIPE rather than as a zero-byte read.
      if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) break;
      return NewError("read " + path + ": " + ErrorText(err));
    }
    if (got == 0) break;
    data.append(buf, got);
  }
  return data;
}

}  // namespace base
