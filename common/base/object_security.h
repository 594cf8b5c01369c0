#pragma once
// Who owns a file or folder and who may change it, read from its Windows
// security descriptor, and the test of whether an ordinary user could have
// put it there or could change it. The byte layouts (SID, ACL) are
// Windows' own; the reading and the test are portable, so that they are
// tested everywhere.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/base/error.h"

namespace base {

// One entry of a discretionary access list.
struct AccessEntry {
  enum class Kind { kAllow, kDeny, kOther };
  Kind kind = Kind::kAllow;
  bool inherit_only = false;  // applies to what is created below, not to the object
  uint32_t mask = 0;
  std::string sid;  // "S-1-5-18"; empty for an entry of a kind that names none
};

struct ObjectSecurity {
  std::string owner;
  // nullopt: a null list, which lets everyone do everything.
  std::optional<std::vector<AccessEntry>> dacl;
};

// The text form of a SID ("S-1-5-32-544"), or "" when the bytes are no SID.
std::string SidText(const uint8_t* bytes, size_t size);

// The entries of an ACL as Windows lays it out; an error when the bytes
// are no ACL.
Result<std::vector<AccessEntry>> ParseAcl(const uint8_t* bytes, size_t size);

// The accounts that own Windows' own files: SYSTEM, Administrators,
// TrustedInstaller.
bool IsSystemAccount(const std::string& sid);

// Fails when `security` is not what protected system files have: an owner
// that is a system account or `self` (the account the plugin runs as), and
// no entry that lets anyone else write (data, attributes or extended
// attributes), add, delete, re-permission or take over the object. A volume's root folder may let others add folders (as
// Windows' own C:\ does); what they add is theirs and fails this test.
Error CheckProtected(const ObjectSecurity& security, const std::string& self, bool volume_root,
                     const std::string& path);

}  // namespace base
