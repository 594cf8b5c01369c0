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

#include "tests/standins/standin.h"

namespace {

void Work(int seconds, const char* done) {
  Sleep(static_cast<DWORD>(seconds) * 1000);
  standin::Journal(done, {});
}

bool StartHelper(int seconds, bool hold_pipes) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) + L"\" --helper " + std::to_wstring(seconds);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  if (hold_pipes) {
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    for (HANDLE h : {si.hStdOutput, si.hStdError}) SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(self, line.data(), nullptr, nullptr, hold_pipes, 0, nullptr, nullptr, &si, &pi)) return false;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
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
