/*
 * Reads a Windows security descriptor's SID and access-list bytes into text and entries, and
 * decides from an owner and those entries whether an object is as protected as system files are.
 * SidText and ParseAcl only read bytes and never call Windows, so they run on any platform;
 * ParseAcl uses SidText for each entry's account. CheckProtected takes the already parsed
 * ObjectSecurity and fails on the first owner or entry that would let an account other than the
 * system ones or `self` change the object.
 */
#include "common/base/object_security.h"

#include <cstring>

#include "common/base/format.h"

namespace base {
namespace {

// The rights that change an object or what a folder holds.
constexpr uint32_t kWriteData = 0x0002;       // FILE_WRITE_DATA, FILE_ADD_FILE
// On a folder the same bit lets one add subfolders, the one right a volume root may grant.
constexpr uint32_t kAppendData = 0x0004;      // FILE_APPEND_DATA, FILE_ADD_SUBDIRECTORY
constexpr uint32_t kWriteEa = 0x0010;         // FILE_WRITE_EA
constexpr uint32_t kDeleteChild = 0x0040;     // FILE_DELETE_CHILD
// A link's target is written as an attribute of the link.
constexpr uint32_t kWriteAttributes = 0x0100;  // FILE_WRITE_ATTRIBUTES
constexpr uint32_t kDelete = 0x00010000;      // DELETE
constexpr uint32_t kWriteDac = 0x00040000;    // WRITE_DAC
constexpr uint32_t kWriteOwner = 0x00080000;  // WRITE_OWNER
// The generic rights stand for sets of specific rights, so granting them can include any right of
// kChangeRights.
constexpr uint32_t kGenericAll = 0x10000000;
constexpr uint32_t kGenericWrite = 0x40000000;
constexpr uint32_t kChangeRights =
    kWriteData | kAppendData | kWriteEa | kDeleteChild | kWriteAttributes | kDelete | kWriteDac | kWriteOwner |
    kGenericAll | kGenericWrite;

constexpr uint8_t kAllowType = 0;  // ACCESS_ALLOWED_ACE_TYPE
constexpr uint8_t kDenyType = 1;   // ACCESS_DENIED_ACE_TYPE
// An entry with this flag shapes only what is created below the object, never the object itself.
constexpr uint8_t kInheritOnly = 0x08;

constexpr const char* kSystem = "S-1-5-18";
constexpr const char* kAdministrators = "S-1-5-32-544";
constexpr const char* kTrustedInstaller = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
// OWNER RIGHTS: what the owner, already checked, may do.
constexpr const char* kOwnerRights = "S-1-3-4";

// Two bytes, low one first, read without any alignment demand on `p`.
uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Dword(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;  // little-endian, as Windows lays it out and as x86 reads it
}

std::string Rights(uint32_t mask) { return Sprintf("0x%x", mask); }

}  // namespace

// Layout: revision byte (must be 1), sub-authority count, six big-endian authority bytes, then
// four little-endian bytes per sub-authority. Example: {1, 1, 0,0,0,0,0,5, 18,0,0,0} has count 1,
// needs 8 + 4 = 12 bytes, and gives "S-1-5-18". Too few bytes or another revision give "".
std::string SidText(const uint8_t* bytes, size_t size) {
  if (size < 8 || bytes[0] != 1) return "";
  const size_t count = bytes[1];
  if (size < 8 + 4 * count) return "";
  uint64_t authority = 0;
  // Six bytes fit in 48 bits, so a uint64_t never overflows.
  for (size_t i = 2; i < 8; ++i) authority = (authority << 8) | bytes[i];
  std::string text = "S-1-" + std::to_string(authority);
  for (size_t i = 0; i < count; ++i) {
    uint32_t sub = 0;
    for (size_t b = 0; b < 4; ++b) sub |= static_cast<uint32_t>(bytes[8 + 4 * i + b]) << (8 * b);
    text += "-" + std::to_string(sub);
  }
  return text;
}

// The 8-byte header holds the list's own size at offset 2 and the entry count at offset 4.
// Requiring acl_size <= size keeps every later read within the buffer, and each entry must lie
// wholly inside acl_size.
Result<std::vector<AccessEntry>> ParseAcl(const uint8_t* bytes, size_t size) {
  if (size < 8) return NewError("access list too short");
  const size_t acl_size = Word(bytes + 2), count = Word(bytes + 4);
  if (acl_size < 8 || acl_size > size) return NewError("access list of a wrong size");
  std::vector<AccessEntry> entries;
  size_t at = 8;
  for (size_t i = 0; i < count; ++i) {
    // Each entry starts with four header bytes: type, flags and its two-byte size.
    if (at + 4 > acl_size) return NewError("access entry beyond the list");
    const uint8_t type = bytes[at], flags = bytes[at + 1];
    const size_t ace_size = Word(bytes + at + 2);
    if (ace_size < 4 || at + ace_size > acl_size) return NewError("access entry of a wrong size");
    AccessEntry entry;
    entry.inherit_only = (flags & kInheritOnly) != 0;
    // Only the plain allow and deny layouts are read: mask at offset 4, SID from offset 8. Any
    // other type, or one too short for a mask, keeps its inherit flag and becomes kOther with no
    // mask or account.
    if ((type == kAllowType || type == kDenyType) && ace_size >= 8) {
      entry.kind = type == kAllowType ? AccessEntry::Kind::kAllow : AccessEntry::Kind::kDeny;
      entry.mask = Dword(bytes + at + 4);
      entry.sid = SidText(bytes + at + 8, ace_size - 8);
      if (entry.sid.empty()) return NewError("access entry without a valid account");
    } else {
      entry.kind = AccessEntry::Kind::kOther;
    }
    entries.push_back(std::move(entry));
    // Entries are stepped over by their stated size, so one larger than its fields does not
    // misalign the next.
    at += ace_size;
  }
  return entries;
}

bool IsSystemAccount(const std::string& sid) {
  return sid == kSystem || sid == kAdministrators || sid == kTrustedInstaller;
}

Error CheckProtected(const ObjectSecurity& security, const std::string& self, bool volume_root,
                     const std::string& path) {
  // An empty `self` matches no account, so only the system accounts are trusted then.
  auto trusted = [&self](const std::string& sid) { return IsSystemAccount(sid) || (!self.empty() && sid == self); };
  if (!trusted(security.owner)) return Errorf("%s is owned by %s, not by the system", path, security.owner);
  if (!security.dacl) return Errorf("%s lets everyone change it (no access list)", path);
  // Only a volume root lets others add subfolders; anything they add there is theirs and fails its
  // own check as a non-system owner.
  const uint32_t forbidden = volume_root ? kChangeRights & ~kAppendData : kChangeRights;
  for (const AccessEntry& entry : *security.dacl) {
    // A deny entry can only take rights away and an inherit-only one does not apply to the object,
    // so neither can open it.
    if (entry.inherit_only || entry.kind == AccessEntry::Kind::kDeny) continue;
    // An allowing entry of a kind not read here (conditions, object types)
    // may grant anything.
    if (entry.kind == AccessEntry::Kind::kOther) return Errorf("%s has an access entry of an unknown kind", path);
    // OWNER RIGHTS only grants to the owner, and the owner was checked above.
    if (trusted(entry.sid) || entry.sid == kOwnerRights) continue;
    // Example: an allow of 0x2 for "S-1-5-11" hits kWriteData and fails with "C:\x lets S-1-5-11
    // change it (rights 0x2)".
    if ((entry.mask & forbidden) != 0) {
      return Errorf("%s lets %s change it (rights %s)", path, entry.sid, Rights(entry.mask));
    }
  }
  return {};
}

}  // namespace base
