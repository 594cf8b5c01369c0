#include "common/base/trusted_file.h"

#include <windows.h>

#include <aclapi.h>

#include "common/base/format.h"
#include "common/base/object_security.h"
#include "common/base/system_error.h"
#include "common/base/windows/final_path.h"
#include "common/base/windows/process_user.h"
#include "common/base/windows/scoped_handle.h"
#include "common/base/windows/security_functions.h"
#include "common/base/windows/wide.h"

namespace base {
namespace {

win::ScopedFileHandle OpenForSecurity(const std::string& path) {
  return win::ScopedFileHandle(CreateFileW(Widen(path).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

Result<ObjectSecurity> ReadSecurity(HANDLE h, const std::string& path) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  const DWORD code = sec::GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                          &owner, nullptr, &dacl, nullptr, &sd);
  if (code != ERROR_SUCCESS) return {{}, NewSystemError(code, "read the access list of " + path + ": ")};
  ObjectSecurity security;
  const auto* owner_bytes = static_cast<const uint8_t*>(owner);
  if (owner_bytes != nullptr) security.owner = SidText(owner_bytes, 8 + 4 * static_cast<size_t>(owner_bytes[1]));
  Error err;
  if (dacl != nullptr) {
    auto [entries, parse_err] = ParseAcl(reinterpret_cast<const uint8_t*>(dacl), dacl->AclSize);
    security.dacl = std::move(entries);
    if (parse_err) err = Errorf("read the access list of %s: %w", path, parse_err);
  }
  LocalFree(sd);
  return {std::move(security), err};
}

Error CheckOne(const std::string& path, const std::string& self, bool volume_root) {
  win::ScopedFileHandle h = OpenForSecurity(path);
  if (!h.IsValid()) return NewSystemError(GetLastError(), "open " + path + ": ");
  auto [security, err] = ReadSecurity(h.Get(), path);
  if (err) return err;
  return CheckProtected(security, self, volume_root, path);
}

// The object and every folder above it up to the volume's root; `strict`
// holds the object itself to the rules of a folder below the root.
Error CheckChain(HANDLE object, const std::string& path, const std::string& self, bool strict) {
  auto [resolved, err] = win::FinalPathOf(object, path);
  if (err) return err;
  auto [security, read_err] = ReadSecurity(object, resolved);
  if (read_err) return read_err;
  if (Error e = CheckProtected(security, self, !strict && resolved.size() == 3, resolved)) return e;
  std::string dir = resolved;
  while (dir.size() > 3) {
    const size_t cut = dir.find_last_of('\\');
    dir = cut <= 2 ? dir.substr(0, 3) : dir.substr(0, cut);
    if (Error e = CheckOne(dir, self, dir.size() == 3)) return e;
  }
  return {};
}

std::string Parent(const std::string& path) {
  if (path.size() <= 3) return "";
  const size_t cut = path.find_last_of("\\/");
  if (cut == std::string::npos || cut < 2) return "";
  return path.substr(0, cut == 2 ? 3 : cut);
}

}  // namespace

Error CheckTrustedFile(const std::string& path) {
  const std::string self = ProcessUserSid();
  win::ScopedFileHandle file = OpenForSecurity(path);
  if (file.IsValid()) return CheckChain(file.Get(), path, self, false);
  DWORD code = GetLastError();
  // Not there: the nearest folder above that is, held to a folder's rules.
  std::string dir = path;
  while (IsNotExistCode(code)) {
    dir = Parent(dir);
    if (dir.empty()) break;
    win::ScopedFileHandle folder = OpenForSecurity(dir);
    if (folder.IsValid()) return CheckChain(folder.Get(), dir, self, true);
    code = GetLastError();
  }
  return NewSystemError(code, "open " + path + ": ");
}

}  // namespace base
