#include "common/pluginUtils/process_io.h"

#include <cstdio>
#include <cstdlib>

namespace pluginUtils {

void SetBinaryStdio() {}  // no text mode here

std::vector<std::string> CommandLineArgs(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

void ExitNow() {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}

}  // namespace pluginUtils
