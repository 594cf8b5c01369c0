/*
 * Reads the owner and access list of an open file or folder through its handle into an
 * ObjectSecurity. The owner and list pointers point into one descriptor, so both are turned into
 * values before it is freed.
 */
#include "common/base/windows/handle_security.h"

#include <aclapi.h>

#include <optional>

#include "common/base/format.h"
#include "common/base/system_error.h"
#include "common/base/windows/security_functions.h"

namespace base::win {

Result<ObjectSecurity> ReadSecurity(HANDLE h, const std::string& path) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  const DWORD code = sec::GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                          &owner, nullptr, &dacl, nullptr, &sd);
  if (code != ERROR_SUCCESS) return NewSystemError(code, "read the access list of " + path + ": ");
  ObjectSecurity security;
  const auto* owner_bytes = static_cast<const uint8_t*>(owner);
  // A SID is 8 bytes plus 4 per sub-authority, whose count is byte 1. For example, S-1-5-18 has
  // one, so 12 bytes.
  if (owner_bytes != nullptr) security.owner = SidText(owner_bytes, 8 + 4 * static_cast<size_t>(owner_bytes[1]));
  // No access list (everyone may do anything) stays apart from an empty one.
  std::optional<Result<std::vector<AccessEntry>>> entries;
  if (dacl != nullptr) entries = ParseAcl(reinterpret_cast<const uint8_t*>(dacl), dacl->AclSize);
  // Freed only after owner and dacl, which point into sd, have been read.
  LocalFree(sd);
  if (entries) {
    if (!entries->ok()) return Errorf("read the access list of %s: %w", path, entries->error());
    security.dacl = std::move(*entries).value();
  }
  return security;
}

}  // namespace base::win
