/*
 * Builds the variable list for a started program and converts between such lists and Windows
 * environment blocks. Names compare ignoring ASCII letter case, which matches the block's sorted
 * order. ChildEnvironment relies on that order to add PATH in place, in one pass that drops the
 * per-drive current folders, rewrites PATH and keeps everything else.
 */
#include "common/base/child_environment.h"

#include <cwchar>

namespace base {
namespace {

// The name of "NAME=value"; a hidden variable's name starts with its "=".
std::wstring_view Name(std::wstring_view entry) {
  // Searching from 1 lets "=C:=C:\x" yield the name "=C:"; an entry with no '=' is its own name.
  return entry.substr(0, entry.find(L'=', entry.empty() ? 0 : 1));
}

wchar_t Upper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// Windows keeps the block sorted by name, ignoring case.
int CompareNames(std::wstring_view a, std::wstring_view b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return Upper(a[i]) < Upper(b[i]) ? -1 : 1;
  }
  // When one name is a prefix of the other, the shorter sorts first, so PATH comes before PATHEXT.
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool IsPath(std::wstring_view entry) { return CompareNames(Name(entry), L"PATH") == 0; }

// "=C:=C:\agent": the current folder of a drive.
bool IsDriveFolder(std::wstring_view entry) { return entry.size() >= 3 && entry[0] == L'=' && entry[2] == L':'; }

}  // namespace

std::string SystemSearchPath(const std::string& system_dir, const std::string& windows_dir) {
  return system_dir + ";" + windows_dir + ";" + system_dir + "\\Wbem;" + system_dir + "\\WindowsPowerShell\\v1.0";
}

std::vector<std::wstring> ChildEnvironment(const std::vector<std::wstring>& current, const std::wstring& path) {
  std::vector<std::wstring> out;
  bool placed = false;
  for (const std::wstring& entry : current) {
    if (IsDriveFolder(entry)) continue;
    if (IsPath(entry)) {
      // The first keeps its place and its spelling ("Path" on Windows).
      if (!placed) out.push_back(std::wstring(Name(entry)) + L"=" + path);
      placed = true;
      continue;
    }
    // This is the first name past PATH and no PATH has been seen, so PATH goes in here, for
    // example before "Z=2" after "MYPATH=x", since 'M' < 'P'. Once PATH is placed, any PATH met
    // later in an unsorted list is dropped.
    if (!placed && CompareNames(Name(entry), L"PATH") > 0) {
      out.push_back(L"PATH=" + path);
      placed = true;
    }
    out.push_back(entry);
  }
  // Every name sorts before PATH, or the list is empty.
  if (!placed) out.push_back(L"PATH=" + path);
  return out;
}

std::wstring EnvironmentBlock(const std::vector<std::wstring>& entries) {
  std::wstring block;
  for (const std::wstring& entry : entries) block.append(entry).push_back(L'\0');
  // The extra zero ends the block; an empty list gives a single zero.
  block.push_back(L'\0');
  return block;
}

std::vector<std::wstring> EnvironmentEntries(const wchar_t* block) {
  std::vector<std::wstring> entries;
  if (block == nullptr) return entries;
  // Each entry ends at its own zero, and the loop stops at the empty entry, which is the second
  // zero in a row.
  for (const wchar_t* p = block; *p != L'\0'; p += std::wcslen(p) + 1) entries.emplace_back(p);
  return entries;
}

}  // namespace base
