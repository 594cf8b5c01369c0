/*
 * Reports on Windows whether the process runs under WOW64.
 */
#include "common/pluginUtils/os.h"

#include <windows.h>

namespace pluginUtils {

bool Is64BitOS() {
  using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
  // Looked up once at run time; a missing export or a failed call means not WOW64.
  static const auto is_wow64 = reinterpret_cast<IsWow64ProcessFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "IsWow64Process")));
  if (is_wow64 == nullptr) return false;
  BOOL flag = FALSE;
  if (!is_wow64(GetCurrentProcess(), &flag)) return false;
  return flag != FALSE;
}

}  // namespace pluginUtils
