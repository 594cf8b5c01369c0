#pragma once
// The command-line application: the "Version" command and the commands the
// program adds, the help command and flags, and a default action that starts
// the plugin.

#include <functional>
#include <string>
#include <vector>

#include "common/app/version.h"
#include "common/base/error.h"

namespace app {

// The start-up action; it receives the arguments after the program name.
using Execute = std::function<base::Error(const std::vector<std::string>& args)>;

// Where the application writes; tests give their own.
struct Output {
  WriteFunc write;             // standard output
  std::function<void()> close;  // closes standard output
};

Output StandardOutput();

// A further command beside "Version": its name, matched exactly as the first
// argument, its one-line usage for the help text, and its action, which
// receives every argument after the name (flags included) as they are.
struct Command {
  std::string name;
  std::string usage;
  Execute action;
};

// Builds the application from the build metadata and runs it on the full
// argument list (argument 0 is the program). Returns the action's error, or
// the usage error of an unknown flag.
base::Error Create(const Execute& action, const std::vector<std::string>& argv,
                   const Output& out = StandardOutput(), const std::vector<Command>& commands = {});

}  // namespace app
