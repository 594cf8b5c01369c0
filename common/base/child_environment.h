#pragma once
// The places a started program inherits: the plugin's working folder and a
// PATH that a user may have extended are none of them. What the program
// gets instead is built here, portably, so that it is tested everywhere.

#include <string>
#include <vector>

namespace base {

// The system folders, in the order a started program searches them:
// System32, the Windows folder, System32\Wbem and Windows PowerShell's.
std::string SystemSearchPath(const std::string& system_dir, const std::string& windows_dir);

// A started program's variables: `current` ("NAME=value" each, in the
// process's order), with PATH (in any letter case) set to `path` in place
// of every value it had, added in name order where there was none, and
// without the per-drive current folders ("=C:=C:\agent"), which would hand
// the program the plugin's working folder. Everything else is kept as it is.
std::vector<std::wstring> ChildEnvironment(const std::vector<std::wstring>& current, const std::wstring& path);

// The entries as CreateProcessW takes them with CREATE_UNICODE_ENVIRONMENT:
// each followed by a zero, then one more zero.
std::wstring EnvironmentBlock(const std::vector<std::wstring>& entries);

// The entries of such a block (as GetEnvironmentStringsW gives one), up to
// the empty entry that ends it.
std::vector<std::wstring> EnvironmentEntries(const wchar_t* block);

}  // namespace base
