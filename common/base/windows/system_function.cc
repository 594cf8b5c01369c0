#include "common/base/windows/system_function.h"

namespace base::win {
namespace {

// The thread's last error, or `fallback` when a failing call left none.
DWORD LastErrorOr(DWORD fallback) {
  const DWORD code = GetLastError();
  return code != ERROR_SUCCESS ? code : fallback;
}

}  // namespace

SystemFunction<FARPROC> LoadSystemFunctionAddress(const wchar_t* dll, const char* name) {
  HMODULE module = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) module = LoadLibraryW(dll);  // systems without the search flags
  if (module == nullptr) return {nullptr, LastErrorOr(ERROR_MOD_NOT_FOUND)};
  FARPROC proc = GetProcAddress(module, name);
  if (proc == nullptr) return {nullptr, LastErrorOr(ERROR_PROC_NOT_FOUND)};
  return {proc, ERROR_SUCCESS};
}

}  // namespace base::win
