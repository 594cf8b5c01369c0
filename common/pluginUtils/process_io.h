#pragma once
// Process-level set-up of the standard streams and the argument list.

#include <string>
#include <vector>

namespace pluginUtils {

// Makes every DLL the process loads from now on come from the system folder
// only, never from the working folder or PATH. Called first thing.
void RestrictDllSearch();

// Puts standard input, output and error into binary mode, so that the reply
// and the log lines go out byte for byte (no "\n" to "\r\n" translation).
void SetBinaryStdio();

// The process arguments as UTF-8 (on Windows from the wide command line, so
// paths outside the ANSI code page survive).
std::vector<std::string> CommandLineArgs(int argc, char** argv);

// Flushes standard output and error and ends the process with `status` at
// once, without waiting for background tasks (a reader may still be blocked
// on standard input, a timed-out handler's work may still run).
[[noreturn]] void ExitNow(int status = 0);

}  // namespace pluginUtils
