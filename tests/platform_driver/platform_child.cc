// A child program for the launcher's Wine tests. Modes (first argument):
//   echo <args...>            prints {"shell": [...], "crt": [...]}: the arguments
//                             after "echo" as CommandLineToArgvW and the C
//                             runtime's wide argument vector split them
//   flood <bytes>             writes <bytes> to standard output and as many to
//                             standard error, in alternating 64 KiB pieces
//   exit <code>               ends with that exit code
//   sleep <seconds>           sleeps, then ends with code 0
//   spawn <pidfile> <seconds> starts "sleep <seconds>" of itself as a grandchild,
//                             writes "<own pid> <grandchild pid>" to <pidfile>,
//                             then sleeps as long
//   hand-off <marker> <seconds>  starts "mark <marker> <seconds>" of itself as a
//                             grandchild that shares none of its handles, then
//                             ends at once with code 0 (a setup program's helper)
//   hold-pipes <pidfile> <seconds>  starts "sleep <seconds>" of itself as a
//                             grandchild that inherits its standard streams,
//                             writes both pids to <pidfile>, prints "parent done"
//                             and ends at once
//   mark <file> <seconds>     sleeps, then writes "done" to <file>
//   hold <file> <ready> <seconds>  opens <file> for writing and shares nothing,
//                             writes "held" to <ready>, and sleeps with it open
//   flood-forever             writes to standard output until a write fails
//   flood-helper <pidfile>    starts "flood-forever" of itself as a grandchild
//                             that inherits its standard streams, writes both
//                             pids to <pidfile> and ends at once
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include <windows.h>

#include <shellapi.h>
#include <nlohmann/json.hpp>

#include "common/base/windows/wide.h"
#include "tests/common/start_self.h"

namespace {

nlohmann::json Strings(wchar_t** argv, int from, int to) {
  nlohmann::json list = nlohmann::json::array();
  for (int i = from; i < to; ++i) list.push_back(base::Narrow(argv[i], wcslen(argv[i])));
  return list;
}

int Echo() {
  int count = 0;
  wchar_t** shell = CommandLineToArgvW(GetCommandLineW(), &count);
  nlohmann::json out = {{"shell", Strings(shell, 2, count)}, {"crt", Strings(__wargv, 2, __argc)}};
  LocalFree(shell);
  const std::string text = out.dump();
  fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

// Byte i of either stream is 'a' + i % 26 (stdout) or 'A' + i % 26 (stderr).
int Flood(size_t total) {
  std::string out(65536, '\0'), err(65536, '\0');
  for (size_t done = 0; done < total;) {
    const size_t n = std::min(out.size(), total - done);
    for (size_t i = 0; i < n; ++i) {
      out[i] = static_cast<char>('a' + (done + i) % 26);
      err[i] = static_cast<char>('A' + (done + i) % 26);
    }
    if (fwrite(out.data(), 1, n, stdout) != n || fflush(stdout) != 0) return 2;
    if (fwrite(err.data(), 1, n, stderr) != n || fflush(stderr) != 0) return 3;
    done += n;
  }
  return 0;
}

using testing_programs::StartSelf;

bool WritePids(const wchar_t* pidfile, DWORD grandchild) {
  FILE* f = _wfopen(pidfile, L"wb");
  if (f == nullptr) return false;
  fprintf(f, "%lu %lu", GetCurrentProcessId(), grandchild);
  fclose(f);
  return true;
}

int Spawn(const wchar_t* pidfile, const wchar_t* seconds) {
  const DWORD grandchild = StartSelf(std::wstring(L"sleep ") + seconds, false);
  if (grandchild == 0) return 4;
  if (!WritePids(pidfile, grandchild)) return 5;
  Sleep(static_cast<DWORD>(_wtoi(seconds)) * 1000);
  return 0;
}

int HandOff(const wchar_t* marker, const wchar_t* seconds) {
  return StartSelf(std::wstring(L"mark \"") + marker + L"\" " + seconds, false) == 0 ? 4 : 0;
}

int HoldPipes(const wchar_t* pidfile, const wchar_t* seconds) {
  const DWORD grandchild = StartSelf(std::wstring(L"sleep ") + seconds, true);
  if (grandchild == 0) return 4;
  if (!WritePids(pidfile, grandchild)) return 5;
  fputs("parent done", stdout);
  return 0;
}

// A program that writes faster than anyone reads; it ends only when its
// reader has gone (the write fails).
int FloodForever() {
  const std::string piece(65536, 'f');
  while (fwrite(piece.data(), 1, piece.size(), stdout) == piece.size() && fflush(stdout) == 0) {
  }
  return 0;
}

int FloodHelper(const wchar_t* pidfile) {
  const DWORD grandchild = StartSelf(L"flood-forever", true);
  if (grandchild == 0) return 4;
  return WritePids(pidfile, grandchild) ? 0 : 5;
}

int Mark(const wchar_t* file, const wchar_t* seconds) {
  Sleep(static_cast<DWORD>(_wtoi(seconds)) * 1000);
  FILE* f = _wfopen(file, L"wb");
  if (f == nullptr) return 5;
  fputs("done", f);
  fclose(f);
  return 0;
}

int Hold(const wchar_t* file, const wchar_t* ready, const wchar_t* seconds) {
  HANDLE held = CreateFileW(file, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 6;
  FILE* f = _wfopen(ready, L"wb");
  if (f == nullptr) return 5;
  fputs("held", f);
  fclose(f);
  Sleep(static_cast<DWORD>(_wtoi(seconds)) * 1000);
  CloseHandle(held);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"echo") return Echo();
  if (mode == L"flood" && argc > 2) return Flood(static_cast<size_t>(_wtoi64(argv[2])));
  if (mode == L"exit" && argc > 2) return static_cast<int>(wcstoul(argv[2], nullptr, 10));
  if (mode == L"sleep" && argc > 2) {
    Sleep(static_cast<DWORD>(_wtoi(argv[2])) * 1000);
    return 0;
  }
  if (mode == L"spawn" && argc > 3) return Spawn(argv[2], argv[3]);
  if (mode == L"hand-off" && argc > 3) return HandOff(argv[2], argv[3]);
  if (mode == L"hold-pipes" && argc > 3) return HoldPipes(argv[2], argv[3]);
  if (mode == L"mark" && argc > 3) return Mark(argv[2], argv[3]);
  if (mode == L"hold" && argc > 4) return Hold(argv[2], argv[3], argv[4]);
  if (mode == L"flood-forever") return FloodForever();
  if (mode == L"flood-helper" && argc > 2) return FloodHelper(argv[2]);
  fputs("usage: platform_child echo|flood|exit|sleep|spawn|hand-off|hold-pipes|mark|flood-forever|flood-helper ...\n",
        stderr);
  return 64;
}
