#include "common/pluginUtils/process_io.h"

#include <cstdio>
#include <cstdlib>

namespace pluginUtils {

void RestrictDllSearch() {}  // no DLL search order to restrict here

void SetBinaryStdio() {}  // no text mode here

std::vector<std::string> CommandLineArgs(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

void ExitNow(int status) {
  // All open streams: standard output may already be closed (the Version
  // command closes it), and flushing a closed stream is undefined.
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace pluginUtils
