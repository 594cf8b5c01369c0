// A dism.exe for tests. It appends its exact argument vector (as
// CommandLineToArgvW splits its command line), its own image path, whether
// it is a 32-bit or a 64-bit program (which copy ran, when a 64-bit system
// holds one in System32 and one in SysWOW64), its current folder ("cwd")
// and its PATH ("path") to the journal named by
// DISM_STANDIN_JOURNAL, then behaves as the scenario file named by
// DISM_STANDIN_SCENARIO says:
//
//   {"stdout": ["paragraph", ...],   written joined with "\r\n\r\n"
//    "stderr": "text",
//    "stdout_hex": "8ee8...",        bytes written after "stdout" as they are
//    "stderr_hex": "...",            (output in a code page, or UTF-16)
//    "sleep_seconds": 0,             before exiting
//    "child_marker": "Z:\\...",      start a child that writes this file after
//                                    child_seconds unless it is killed first
//    "child_seconds": 3,
//    "exit_code": 0,
//    "wait_for": "Z:\\...",          before anything else, wait (at most 120 s)
//                                    until this file exists
//    "journal_package": true}        then journal {"package": {"size": N,
//                                    "fnv1a64": "<16 hex digits>"}} of the
//                                    file named by /packagepath:
//
// Started with the single argument "--child <marker> <seconds>" it is that child.

#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

std::string Narrow(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring Widen(const std::string& s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

std::string Env(const wchar_t* name) {
  wchar_t buf[32768];
  const DWORD n = GetEnvironmentVariableW(name, buf, 32768);
  return n == 0 || n >= 32768 ? std::string() : Narrow(std::wstring(buf, n));
}

void WriteAll(HANDLE h, const std::string& text) {
  DWORD wrote = 0;
  if (!text.empty()) WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr);
}

// "8ee8" as the bytes 0x8e 0xe8.
std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

int Child(const std::wstring& marker, int seconds) {
  Sleep(static_cast<DWORD>(seconds) * 1000);
  std::ofstream(marker.c_str()) << "survived";
  return 0;
}

void StartChild(const std::string& marker, int seconds) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring cmd = L"\"" + std::wstring(self) + L"\" --child \"" + Widen(marker) + L"\" " + std::to_wstring(seconds);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
}

void WaitFor(const std::string& path) {
  for (int i = 0; i < 2400 && GetFileAttributesW(Widen(path).c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(50);
}

// The size and FNV-1a hash of the package DISM was given, as it reads now.
nlohmann::json PackageRead(const nlohmann::json& args) {
  const std::string prefix = "/packagepath:";
  for (const auto& arg : args) {
    const std::string a = arg.get<std::string>();
    if (a.rfind(prefix, 0) != 0) continue;
    std::ifstream in(Widen(a.substr(prefix.size())).c_str(), std::ios::binary);
    if (!in) return {{"error", "cannot open"}};
    uint64_t hash = 14695981039346656037ull, size = 0;
    for (char c; in.get(c); ++size) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return {{"size", size}, {"fnv1a64", hex}};
  }
  return {{"error", "no /packagepath:"}};
}

}  // namespace

int wmain() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc == 4 && std::wstring(argv[1]) == L"--child") return Child(argv[2], _wtoi(argv[3]));

  nlohmann::json args = nlohmann::json::array();
  for (int i = 1; i < argc; ++i) args.push_back(Narrow(argv[i]));
  const std::string journal = Env(L"DISM_STANDIN_JOURNAL");
  if (!journal.empty()) {
    wchar_t image[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, image, MAX_PATH);
    wchar_t folder[MAX_PATH];
    const DWORD folder_n = GetCurrentDirectoryW(MAX_PATH, folder);
    std::ofstream(Widen(journal).c_str(), std::ios::app)
        << nlohmann::json{{"argv", args},
                          {"pid", GetCurrentProcessId()},
                          {"image", Narrow(std::wstring(image, n))},
                          {"bits", sizeof(void*) * 8},
                          {"cwd", folder_n < MAX_PATH ? Narrow(std::wstring(folder, folder_n)) : ""},
                          {"path", Env(L"PATH")}}
               .dump()
        << "\n";
  }

  nlohmann::json scenario = nlohmann::json::object();
  const std::string path = Env(L"DISM_STANDIN_SCENARIO");
  if (!path.empty()) {
    std::ifstream in(Widen(path).c_str());
    std::stringstream text;
    text << in.rdbuf();
    scenario = nlohmann::json::parse(text.str(), nullptr, false);
    if (scenario.is_discarded()) {
      WriteAll(GetStdHandle(STD_ERROR_HANDLE), "dism stand-in: unreadable scenario " + path);
      return 2;
    }
  }
  if (scenario.contains("wait_for")) WaitFor(scenario["wait_for"].get<std::string>());
  if (scenario.value("journal_package", false) && !journal.empty()) {
    std::ofstream(Widen(journal).c_str(), std::ios::app) << nlohmann::json{{"package", PackageRead(args)}}.dump()
                                                         << "\n";
  }
  std::string out;
  for (const auto& p : scenario.value("stdout", nlohmann::json::array())) {
    if (!out.empty()) out += "\r\n\r\n";
    out += p.get<std::string>();
  }
  WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), out + FromHex(scenario.value("stdout_hex", std::string())));
  WriteAll(GetStdHandle(STD_ERROR_HANDLE),
           scenario.value("stderr", std::string()) + FromHex(scenario.value("stderr_hex", std::string())));
  if (scenario.contains("child_marker")) {
    StartChild(scenario["child_marker"].get<std::string>(), scenario.value("child_seconds", 3));
  }
  Sleep(static_cast<DWORD>(scenario.value("sleep_seconds", 0.0) * 1000));
  return static_cast<int>(scenario.value("exit_code", 0u));
}
