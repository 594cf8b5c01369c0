#include "common/pluginUtils/process_io.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "common/base/windows/wide.h"

// The C runtime's own split of the wide command line (msvcrt). It needs no
// shell32, whose CommandLineToArgvW pulls the windowing DLLs into the process.
extern "C" int __cdecl __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env, int expand_wildcards,
                                      int* new_mode);

namespace pluginUtils {

void RestrictDllSearch() {
  // Present from Windows 8 on, and on Windows 7 with KB2533623.
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  const auto set_default = reinterpret_cast<SetDefaultDllDirectoriesFn>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
  if (set_default != nullptr && set_default(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
  // Without it, at least the working folder leaves the search order; the
  // plugin's own lazy loads name the system folder in full (system_function.h).
  SetDllDirectoryW(L"");
}

void SetBinaryStdio() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

std::vector<std::string> CommandLineArgs(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = nullptr;
  wchar_t** env = nullptr;
  int new_mode = 0;
  if (__wgetmainargs(&count, &wide, &env, 0, &new_mode) < 0 || wide == nullptr) {
    return std::vector<std::string>(argv, argv + argc);
  }
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) {
    args.push_back(base::Narrow(wide[i], std::wcslen(wide[i])));
  }
  return args;
}

void ExitNow(int status) {
  // All open streams: standard output may already be closed (the Version
  // command closes it), and flushing a closed stream is undefined.
  std::fflush(nullptr);
  // Ends every thread, including one blocked in a read of standard input.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  ExitProcess(static_cast<UINT>(status));
}

}  // namespace pluginUtils
