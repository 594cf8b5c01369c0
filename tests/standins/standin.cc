#include "tests/standins/standin.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace standin {
namespace {

std::string Utf8(const wchar_t* w) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  // n counts the terminating null, so the text is sized n - 1. A failed conversion (n of 0) gives
  // an empty string, and an empty input (n of 1) skips the second call.
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, out.data(), n, nullptr, nullptr);
  return out;
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The variable as the process block has it (the C runtime's copy is taken
// at start-up, in the ANSI code page).
std::string WideEnv(const wchar_t* name) {
  std::vector<wchar_t> buf(32768);
  const DWORD n = GetEnvironmentVariableW(name, buf.data(), static_cast<DWORD>(buf.size()));
  // n of 0 means the variable is unset or empty, and n at least the buffer size means it did not
  // fit; both give an empty string.
  return n == 0 || n >= buf.size() ? std::string() : Utf8(buf.data());
}

std::string CurrentFolder() {
  wchar_t buf[MAX_PATH];
  const DWORD n = GetCurrentDirectoryW(MAX_PATH, buf);
  return n == 0 || n >= MAX_PATH ? std::string() : Utf8(buf);
}

void Append(const std::string& path, const std::vector<std::string>& fields) {
  if (path.empty()) return;
  std::string line;
  for (const std::string& f : fields) line += (line.empty() ? "" : "\t") + f;
  std::ofstream(path, std::ios::app | std::ios::binary) << line << "\n";
}

}  // namespace

std::vector<std::string> Arguments() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(Utf8(argv[i]));
  LocalFree(argv);
  return args;
}

std::map<std::string, std::string> Scenario() {
  std::map<std::string, std::string> out;
  // With STANDIN_SCENARIO unset the name is empty, the stream does not open and the map stays
  // empty.
  std::ifstream in(Env("STANDIN_SCENARIO"));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t eq = line.find('=');
    // Lines without '=' are skipped, a repeated key keeps its last value, and the value keeps any
    // further '=': "a=b=c" maps "a" to "b=c".
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

void Journal(const std::string& name, const std::vector<std::string>& args) {
  std::vector<std::string> fields{name};
  fields.insert(fields.end(), args.begin(), args.end());
  Append(Env("STANDIN_JOURNAL"), fields);
  Append(Env("STANDIN_PLACES"), {name, CurrentFolder(), WideEnv(L"PATH")});
}

int ExitCode(const std::map<std::string, std::string>& scenario, const std::string& key, int fallback) {
  auto it = scenario.find(key);
  // atoi gives 0 for text that is no number, so a key present as "x" yields 0, not fallback.
  return it == scenario.end() ? fallback : std::atoi(it->second.c_str());
}

}  // namespace standin
