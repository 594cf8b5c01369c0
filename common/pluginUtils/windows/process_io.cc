#include "common/pluginUtils/process_io.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>

#include "common/base/windows/wide.h"

namespace pluginUtils {

void SetBinaryStdio() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

std::vector<std::string> CommandLineArgs(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) {
    args.push_back(base::Narrow(wide[i], std::wcslen(wide[i])));
  }
  LocalFree(wide);
  return args;
}

void ExitNow() {
  // All open streams: standard output may already be closed (the Version
  // command closes it), and flushing a closed stream is undefined.
  std::fflush(nullptr);
  // Ends every thread, including one blocked in a read of standard input.
  TerminateProcess(GetCurrentProcess(), 0);
  ExitProcess(0);
}

}  // namespace pluginUtils
