#include "common/base/windows/tree_removal.h"

#include "common/base/file_system.h"
#include "common/base/status_macros.h"
#include "common/base/system_error.h"
#include "common/base/windows/delete_by_handle.h"
#include "common/base/windows/dir_entries.h"
#include "common/base/windows/relative_open.h"
#include "common/base/windows/scoped_handle.h"
#include "common/base/windows/wide.h"

namespace base {
namespace win {
namespace {

constexpr DWORD kRemove = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
// Held without FILE_SHARE_DELETE: while its contents go, nobody can rename
// or replace it.
constexpr DWORD kHoldShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

Error Fail(DWORD code, const std::string& path) { return NewSystemError(code, "remove " + path + ": "); }

std::string Join(const std::string& dir, const std::wstring& name) {
  const bool separator = !dir.empty() && (dir.back() == '\\' || dir.back() == '/');
  return dir + (dir.empty() || separator ? "" : "\\") + Narrow(name.data(), name.size());
}

uint64_t FileIdOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

// Opens the entry for its removal; a folder also for listing. A file that
// others hold open without sharing reads is still removed without that.
ScopedFileHandle OpenEntry(HANDLE parent, const std::wstring& name, DWORD* error) {
  ScopedFileHandle h = OpenRelative(parent, name, kRemove | FILE_LIST_DIRECTORY, kHoldShare, error);
  if (!h.IsValid() && (*error == ERROR_SHARING_VIOLATION || *error == ERROR_ACCESS_DENIED)) {
    h = OpenRelative(parent, name, kRemove, kHoldShare, error);
  }
  return h;
}

// Removes the entry `name` of the folder held as `parent` (which lies at
// `parent_path`, relative_open.h OpenedPath), with everything below it.
// `listed_id` is the id the folder's listing gave (0: none to compare).
Error RemoveEntry(HANDLE parent, const std::wstring& parent_path, const std::wstring& name, uint64_t listed_id,
                  const std::string& path) {
  DWORD code = ERROR_SUCCESS;
  ScopedFileHandle h = OpenEntry(parent, name, &code);
  if (!h.IsValid()) return IsNotExistCode(code) ? Error() : Fail(code, path);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h.Get(), &info)) return Fail(GetLastError(), path);
  const bool link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  // A handle that is not the link itself stands for what the link points
  // to: nothing of that may go, and the link cannot go without it.
  if (!link && !IsAtName(h.Get(), parent_path, name)) {
    return NewError("remove " + path + ": a link that this system follows even when asked not to; left in place");
  }
  if (listed_id != 0 && FileIdOf(info) != listed_id) {
    return NewError("remove " + path + ": the name leads to another file than the one listed");
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !link) {
    if (Error err = RemoveContents(h.Get(), path)) return err;
  }
  if (DWORD err = DeleteByHandle(h.Get()); err != ERROR_SUCCESS) return Fail(err, path);
  return {};
}

}  // namespace

Error RemoveContents(HANDLE dir, const std::string& path) {
  const std::wstring dir_path = OpenedPath(dir);
  if (dir_path.empty()) return Fail(GetLastError(), path);
  ASSIGN_OR_RETURN(auto entries, ListEntries(dir, path));
  Error first;
  for (const DirEntry& entry : entries) {
    Error e = RemoveEntry(dir, dir_path, entry.name, entry.file_id, Join(path, entry.name));
    if (e && !first) first = e;
  }
  return first;
}

}  // namespace win

Error RemoveAll(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && (trimmed.back() == '\\' || trimmed.back() == '/')) trimmed.pop_back();
  const size_t cut = trimmed.find_last_of("\\/");
  const std::string leaf = cut == std::string::npos ? trimmed : trimmed.substr(cut + 1);
  std::string parent = cut == std::string::npos ? "." : trimmed.substr(0, cut + 1);
  if (cut == std::string::npos && trimmed.size() == 2 && trimmed[1] == ':') {
    return win::Fail(ERROR_INVALID_NAME, path);  // "C:": a drive's current folder, no name to remove
  }
  if (leaf.empty() || leaf == "." || leaf == "..") return win::Fail(ERROR_INVALID_NAME, path);
  // The folders above are the caller's to trust; the object is found from
  // its parent's handle and walked through handles from there.
  win::ScopedFileHandle dir(CreateFileW(Widen(parent).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                                        nullptr));
  if (!dir.IsValid()) {
    const DWORD code = GetLastError();
    return IsNotExistCode(code) ? Error() : win::Fail(code, path);
  }
  const std::wstring dir_path = win::OpenedPath(dir.Get());
  if (dir_path.empty()) return win::Fail(GetLastError(), path);
  return win::RemoveEntry(dir.Get(), dir_path, Widen(leaf), 0, path);
}

}  // namespace base
