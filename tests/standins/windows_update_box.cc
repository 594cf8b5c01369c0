// Stand-in for WindowsUpdateBox.exe: journals its arguments and ends with the
// scenario's "box_exit" (default 0). Scenario keys for the lifetime tests:
//   box_seconds=N     works N seconds first, then journals "WindowsUpdateBox-finished"
//   box_helper=hand-off|hold-pipes, helper_seconds=N
//                     starts a helper (this program with "--helper N") that works
//                     N seconds and journals "WindowsUpdateBox-helper-finished";
//                     "hand-off" gives it none of our handles, "hold-pipes" our
//                     standard streams, so that it keeps the caller's pipes open

#include <windows.h>

#include <string>

#include "tests/common/start_self.h"
#include "tests/standins/standin.h"

namespace {

void Work(int seconds, const char* done) {
  Sleep(static_cast<DWORD>(seconds) * 1000);
  standin::Journal(done, {});
}

bool StartHelper(int seconds, bool hold_pipes) {
  return testing_programs::StartSelf(L"--helper " + std::to_wstring(seconds), hold_pipes) != 0;
}

}  // namespace

int main() {
  const std::vector<std::string> args = standin::Arguments();
  if (args.size() == 2 && args[0] == "--helper") {
    Work(std::stoi(args[1]), "WindowsUpdateBox-helper-finished");
    return 0;
  }
  standin::Journal("WindowsUpdateBox", args);
  const auto scenario = standin::Scenario();
  const auto helper = scenario.find("box_helper");
  if (helper != scenario.end() &&
      !StartHelper(standin::ExitCode(scenario, "helper_seconds", 5), helper->second == "hold-pipes")) {
    return 70;
  }
  if (scenario.count("box_seconds")) Work(standin::ExitCode(scenario, "box_seconds", 0), "WindowsUpdateBox-finished");
  return standin::ExitCode(scenario, "box_exit", 0);
}
