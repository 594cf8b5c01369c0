// The file system on Windows, through the wide-character API so that every
// path is UTF-8 above and UTF-16 below. Error texts follow the operation
// names Go's os package uses ("CreateFile <path>: ...", "rename a b: ...").

#include <windows.h>

#include <algorithm>
#include <vector>

#include "common/base/file_system.h"
#include "common/base/status_macros.h"
#include "common/base/system_error.h"
#include "common/base/windows/dir_entries.h"
#include "common/base/windows/scoped_find_handle.h"
#include "common/base/windows/scoped_handle.h"
#include "common/base/windows/wide.h"

namespace base {
namespace {

Error Fail(DWORD code, const std::string& op, const std::string& path) {
  return NewSystemError(code, op + " " + path + ": ");
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The position of the last separator, or npos.
size_t LastSeparator(const std::string& path) { return path.find_last_of("\\/"); }

// "C:" or "" (a path relative to the current folder): nothing to create.
bool IsVolumeOrEmpty(const std::string& path) {
  return path.empty() || (path.size() == 2 && path[1] == ':');
}

// The attributes of the path itself (a link is not followed).
bool Attributes(const std::string& path, DWORD* attrs) {
  *attrs = GetFileAttributesW(Widen(path).c_str());
  return *attrs != INVALID_FILE_ATTRIBUTES;
}

// "*" any run of characters, "?" exactly one character, anything else itself.
// Works on code points so that "?" matches one non-ASCII letter.
bool Match(const std::u32string& pattern, size_t p, const std::u32string& name, size_t n) {
  while (p < pattern.size()) {
    if (pattern[p] == U'*') {
      while (p < pattern.size() && pattern[p] == U'*') ++p;
      if (p == pattern.size()) return true;
      for (size_t k = n; k <= name.size(); ++k) {
        if (Match(pattern, p, name, k)) return true;
      }
      return false;
    }
    if (n == name.size()) return false;
    if (pattern[p] != U'?' && pattern[p] != name[n]) return false;
    ++p;
    ++n;
  }
  return n == name.size();
}

std::u32string CodePoints(const std::string& utf8) {
  const std::wstring wide = Widen(utf8);
  std::u32string out;
  for (size_t i = 0; i < wide.size(); ++i) {
    const char32_t c = wide[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000) {
      out.push_back(0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00));
      ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// The names in the folder open as `h` (with FILE_LIST_DIRECTORY), read
// through that handle; unsorted.
Result<std::vector<std::string>> NamesOf(HANDLE h, const std::string& path) {
  ASSIGN_OR_RETURN(auto entries, win::ListEntries(h, path));
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (const win::DirEntry& entry : entries) names.push_back(Narrow(entry.name.data(), entry.name.size()));
  return names;
}

}  // namespace

Result<FileInfo> Stat(const std::string& path) {
  const std::wstring wide = Widen(path);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data) &&
      (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return FileInfo{(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0};
  }
  // A link, or a file GetFileAttributesEx cannot read: open what it points
  // to (backup semantics opens folders too) and ask the handle.
  win::ScopedFileHandle file(CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.IsValid()) return Fail(GetLastError(), "CreateFile", path);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.Get(), &info)) {
    return Fail(GetLastError(), "GetFileInformationByHandle", path);
  }
  return FileInfo{(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0};
}

Error Rename(const std::string& from, const std::string& to) {
  // MoveFileEx replaces the target in one step: no moment without either name.
  if (!MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return Fail(GetLastError(), "rename", from + " " + to);
  }
  return {};
}

Error MakeDir(const std::string& path) {
  if (!CreateDirectoryW(Widen(path).c_str(), nullptr)) return Fail(GetLastError(), "mkdir", path);
  return {};
}

Error MakeDirs(const std::string& path) {
  if (const Result<FileInfo> info = Stat(path); info.ok()) {
    if (info->is_dir) return {};
    return Error(std::make_shared<SystemError>(ERROR_DIRECTORY, "mkdir " + path + ": not a directory"));
  }
  std::string trimmed = path;
  while (trimmed.size() > 1 && IsSeparator(trimmed.back())) trimmed.pop_back();
  const size_t cut = LastSeparator(trimmed);
  if (cut != std::string::npos) {
    const std::string parent = trimmed.substr(0, cut);
    if (!IsVolumeOrEmpty(parent)) {
      if (Error err = MakeDirs(parent)) return err;
    }
  }
  if (!CreateDirectoryW(Widen(trimmed).c_str(), nullptr)) {
    const DWORD code = GetLastError();
    // Made meanwhile by someone else: what was asked for is there.
    if (const Result<FileInfo> info = Stat(trimmed); info.ok() && info->is_dir) return {};
    return Fail(code, "mkdir", path);
  }
  return {};
}

Error Remove(const std::string& path) {
  const std::wstring wide = Widen(path);
  if (DeleteFileW(wide.c_str())) return {};
  DWORD code = GetLastError();
  // A folder, or a link to a folder (removed itself, not what it points to).
  if (RemoveDirectoryW(wide.c_str())) return {};
  const DWORD dir_code = GetLastError();
  if (dir_code != code) {
    const DWORD attrs = GetFileAttributesW(wide.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
      code = GetLastError();
    } else if (attrs & FILE_ATTRIBUTE_DIRECTORY) {
      code = dir_code;
    } else if (attrs & FILE_ATTRIBUTE_READONLY) {
      if (SetFileAttributesW(wide.c_str(), attrs & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) {
        if (DeleteFileW(wide.c_str())) return {};
        code = GetLastError();
      }
    }
  }
  return Fail(code, "remove", path);
}

Result<std::vector<std::string>> ReadDirNames(const std::string& path) {
  // Shares everything: a folder that its user holds open (without delete
  // sharing, against renames) can still be listed.
  win::ScopedFileHandle dir(CreateFileW(Widen(path).c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!dir.IsValid()) return Fail(GetLastError(), "open", path);
  ASSIGN_OR_RETURN(auto names, NamesOf(dir.Get(), path));
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> Glob(const std::string& pattern) {
  const size_t cut = LastSeparator(pattern);
  const std::string prefix = cut == std::string::npos ? "" : pattern.substr(0, cut + 1);
  const std::string leaf = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
  std::vector<std::string> hits;
  if (leaf.find_first_of("*?") == std::string::npos) {
    DWORD attrs = 0;
    if (Attributes(pattern, &attrs)) hits.push_back(pattern);
    return hits;
  }
  // The folder without its last separator, except in "C:\" and "\".
  const bool root = prefix.size() == 1 || (prefix.size() == 3 && prefix[1] == ':');
  const std::string dir = prefix.empty() ? std::string(".") : root ? prefix : prefix.substr(0, prefix.size() - 1);
  auto names_result = ReadDirNames(dir);
  if (!names_result.ok()) return hits;
  auto names = std::move(names_result).value();
  const std::u32string wanted = CodePoints(leaf);
  for (const std::string& name : names) {
    if (Match(wanted, 0, CodePoints(name), 0)) hits.push_back(prefix + name);
  }
  return hits;
}

std::optional<std::string> GetEnv(const std::string& name) {
  const std::wstring wide = Widen(name);
  std::vector<wchar_t> buf(256);
  while (true) {
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableW(wide.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < buf.size()) return Narrow(buf.data(), n);
    buf.resize(n);  // n counts the terminating zero when the buffer was too small
  }
}

ScopedWow64RedirectionOff::ScopedWow64RedirectionOff(bool enable) {
  if (!enable) return;
  Wow64DisableWow64FsRedirection(&old_value_);
  active_ = true;
}

ScopedWow64RedirectionOff::~ScopedWow64RedirectionOff() {
  if (active_) Wow64RevertWow64FsRedirection(old_value_);
}

}  // namespace base
