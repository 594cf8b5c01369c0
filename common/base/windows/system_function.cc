#include "common/base/windows/system_function.h"

#include <string>

#include "common/base/system_paths.h"
#include "common/base/windows/wide.h"

namespace base::win {
namespace {

// The thread's last error, or `fallback` when a failing call left none.
DWORD LastErrorOr(DWORD fallback) {
  const DWORD code = GetLastError();
  return code != ERROR_SUCCESS ? code : fallback;
}

// The DLL from the system folder only: by the search flag, or where the
// system does not know the flag (Windows 7 without KB2533623) by its full
// path. Never by its bare name, which the working folder could answer.
HMODULE LoadFromSystemFolder(const wchar_t* dll) {
  HMODULE module = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module != nullptr || GetLastError() != ERROR_INVALID_PARAMETER) return module;
  auto system_dir_result = SystemDirectory();
  if (!system_dir_result.ok()) return nullptr;
  auto system_dir = std::move(system_dir_result).value();
  const std::wstring full = Widen(system_dir) + L"\\" + dll;
  return LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace

SystemFunction<FARPROC> LoadSystemFunctionAddress(const wchar_t* dll, const char* name) {
  HMODULE module = LoadFromSystemFolder(dll);
  if (module == nullptr) return {nullptr, LastErrorOr(ERROR_MOD_NOT_FOUND)};
  FARPROC proc = GetProcAddress(module, name);
  if (proc == nullptr) return {nullptr, LastErrorOr(ERROR_PROC_NOT_FOUND)};
  return {proc, ERROR_SUCCESS};
}

}  // namespace base::win
