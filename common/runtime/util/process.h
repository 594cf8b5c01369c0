#pragma once
// Facts about the running program taken from its argument 0.

#include <string>

namespace util {

// Records argument 0 as given on the command line; main calls it first.
// Until it is called, the program's path as the operating system reports it
// stands in.
void SetProcessArgs(int argc, const char* const* argv);

// The last element of argument 0, for example "plugin.exe".
std::string ProcessName();
// Argument 0 without its last element ("." when it has no directory).
std::string ProcessDir();

// The program's path as the operating system reports it (UTF-8); empty on failure.
std::string ExecutablePathFromOs();

}  // namespace util
