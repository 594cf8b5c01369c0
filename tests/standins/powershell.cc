// Stand-in for powershell.exe: "[-NoProfile] [-NonInteractive] -command
// <command> <args...>".
// The free-space query prints the scenario's "free_space" (exit code
// "free_space_exit", default 0); "Stop-Process" and "Wait-Process" end with
// the scenario's code for their name (default 0); anything else exits 64.

#include <cstdio>
#include <string>

#include "tests/standins/standin.h"

int main() {
  const std::vector<std::string> args = standin::Arguments();
  standin::Journal("powershell", args);
  const auto scenario = standin::Scenario();
  size_t at = 0;
  while (at < args.size() && (args[at] == "-NoProfile" || args[at] == "-NonInteractive")) ++at;
  if (args.size() < at + 2 || args[at] != "-command") return 64;
  const std::string& command = args[at + 1];
  if (command.rfind("(Get-CimInstance CIM_LogicalDisk -Filter ", 0) == 0) {
    auto it = scenario.find("free_space");
    if (it != scenario.end()) std::fputs((it->second + "\r\n").c_str(), stdout);
    return standin::ExitCode(scenario, "free_space_exit", 0);
  }
  if (command == "Stop-Process" || command == "Wait-Process") return standin::ExitCode(scenario, command, 0);
  return 64;
}
