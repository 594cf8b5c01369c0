#pragma once
// For the Windows test programs that stand in for a program and its helper:
// starts the running program again, detached from the caller's wait.

#include <windows.h>

#include <string>

namespace testing_programs {

// Starts this program again with `args` (the text after its quoted path).
// The new process gets our standard streams only when `inherit_streams` is
// set, so that it keeps the caller's pipes open; otherwise it shares none of
// our handles. Its pid, or 0 when it could not be started.
inline DWORD StartSelf(const std::wstring& args, bool inherit_streams) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) + L"\" " + args;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  if (inherit_streams) {
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    for (HANDLE h : {si.hStdOutput, si.hStdError}) SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(self, line.data(), nullptr, nullptr, inherit_streams, 0, nullptr, nullptr, &si, &pi)) return 0;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return pi.dwProcessId;
}

}  // namespace testing_programs
