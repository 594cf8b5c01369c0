/*
 * Builds SIDs, access entries and access lists byte by byte in Windows' layout and checks that
 * SidText and ParseAcl read them back, refuse short or inconsistent bytes, and that CheckProtected
 * accepts or refuses a table of owners and entries. The builders Sid, Ace and Acl nest: Ace wraps
 * a Sid, Acl concatenates Aces behind its header, so one expression makes a whole list.
 */
#include "common/base/object_security.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace base {
namespace {

using Bytes = std::vector<uint8_t>;

// A SID in Windows' layout: revision 1, the count, six big-endian bytes of
// authority, then little-endian sub-authorities.
Bytes Sid(uint64_t authority, std::vector<uint32_t> subs) {
  // The first byte 1 is the only revision SidText accepts.
  Bytes b{1, static_cast<uint8_t>(subs.size())};
  for (int i = 5; i >= 0; --i) b.push_back(static_cast<uint8_t>(authority >> (8 * i)));
  for (uint32_t s : subs) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(s >> (8 * i)));
  }
  return b;
}

Bytes Ace(uint8_t type, uint8_t flags, uint32_t mask, const Bytes& sid) {
  // Entry size is the 8 header-and-mask bytes plus the SID, written little-endian at offset 2, as
  // ParseAcl reads it.
  const size_t size = 8 + sid.size();
  Bytes b{type, flags, static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8)};
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(mask >> (8 * i)));
  b.insert(b.end(), sid.begin(), sid.end());
  return b;
}

Bytes Acl(const std::vector<Bytes>& aces) {
  size_t size = 8;
  for (const Bytes& a : aces) size += a.size();
  // Header: revision byte, a padding byte, total size at offset 2, entry count at offset 4, then
  // two more padding bytes.
  Bytes b{2, 0, static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(aces.size()), 0, 0, 0};
  for (const Bytes& a : aces) b.insert(b.end(), a.begin(), a.end());
  return b;
}

TEST(ObjectSecurityTest, SidTextOfWellKnownAccounts) {
  EXPECT_EQ(SidText(Sid(5, {18}).data(), 12), "S-1-5-18");
  const Bytes admins = Sid(5, {32, 544});
  EXPECT_EQ(SidText(admins.data(), admins.size()), "S-1-5-32-544");
  const Bytes user = Sid(5, {21, 0, 0, 0, 1000});
  EXPECT_EQ(SidText(user.data(), user.size()), "S-1-5-21-0-0-0-1000");
  // One byte fewer than the count of sub-authorities needs, so "" comes back.
  EXPECT_EQ(SidText(user.data(), user.size() - 1), "");  // cut short
  Bytes bad = admins;
  bad[0] = 2;  // no SID revision 2
  EXPECT_EQ(SidText(bad.data(), bad.size()), "");
}

TEST(ObjectSecurityTest, ParsesAllowDenyAndOtherEntries) {
  // The third entry's flags 0x0b include the inherit-only bit 0x08; type 9 is neither allow nor
  // deny, so the fourth entry is read as kOther.
  const Bytes acl = Acl({Ace(0, 0x03, 0x1f01ff, Sid(5, {18})), Ace(1, 0, 0x2, Sid(1, {0})),
                         Ace(0, 0x0b, 0x10000000, Sid(3, {0})), Ace(9, 0, 0x2, Sid(1, {0}))});
  auto entries_result = ParseAcl(acl.data(), acl.size());
  ASSERT_TRUE(entries_result.ok()) << entries_result.error().Text();
  auto entries = std::move(entries_result).value();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].kind, AccessEntry::Kind::kAllow);
  EXPECT_EQ(entries[0].mask, 0x1f01ffu);
  EXPECT_EQ(entries[0].sid, "S-1-5-18");
  EXPECT_EQ(entries[1].kind, AccessEntry::Kind::kDeny);
  EXPECT_EQ(entries[1].sid, "S-1-1-0");
  EXPECT_TRUE(entries[2].inherit_only);
  EXPECT_EQ(entries[3].kind, AccessEntry::Kind::kOther);

  Bytes truncated = acl;
  // The header still claims the full size, which is now more than the bytes given, so the list is
  // refused.
  truncated.resize(acl.size() - 3);
  EXPECT_TRUE(ParseAcl(truncated.data(), truncated.size()).error());
  Bytes overlong = acl;
  // Offset 10 is the high byte of the first entry's size: 20 (0x14) becomes 0xff14, past the end
  // of the list.
  overlong[8 + 2] = 0xff;  // the first entry claims more than the list holds
  EXPECT_TRUE(ParseAcl(overlong.data(), overlong.size()).error());
}

TEST(ObjectSecurityTest, OnlySystemAccountsAndTheProcessMayChangeAProtectedObject) {
  const std::string self = "S-1-5-21-0-0-0-1000";
  // Builds an allowing entry for the table without going through bytes.
  auto allow = [](uint32_t mask, std::string sid, bool inherit_only = false) {
    return AccessEntry{AccessEntry::Kind::kAllow, inherit_only, mask, std::move(sid)};
  };
  const AccessEntry system_full = allow(0x1f01ff, "S-1-5-18");
  const AccessEntry users_read = allow(0x1200a9, "S-1-5-32-545");
  struct Case {
    const char* what;
    ObjectSecurity security;
    bool volume_root;
    bool ok;
  } cases[] = {
      {"system folder", {"S-1-5-18", std::vector{system_full, users_read}}, false, true},
      {"owned by TrustedInstaller",
       {"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", std::vector{system_full}}, false, true},
      {"owned by the plugin's own account", {self, std::vector{allow(0x1f01ff, self), users_read}}, false, true},
      {"owned by a user", {"S-1-5-21-1-2-3-1001", std::vector{system_full}}, false, false},
      {"no access list", {"S-1-5-18", std::nullopt}, false, false},
      {"users may add files", {"S-1-5-18", std::vector{system_full, allow(0x2, "S-1-5-11")}}, false, false},
      {"everyone may write", {"S-1-5-18", std::vector{allow(0x40000000, "S-1-1-0")}}, false, false},
      {"users may delete", {"S-1-5-18", std::vector{allow(0x10000, "S-1-5-32-545")}}, false, false},
      {"users may re-permission", {"S-1-5-18", std::vector{allow(0x40000, "S-1-5-32-545")}}, false, false},
      // A link's target is an attribute of the link: whoever may write
      // attributes may turn it elsewhere.
      {"users may write attributes", {"S-1-5-18", std::vector{allow(0x100, "S-1-5-32-545")}}, false, false},
      {"users may write extended attributes", {"S-1-5-18", std::vector{allow(0x10, "S-1-5-32-545")}}, false, false},
      {"volume root, users write attributes", {"S-1-5-32-544", std::vector{allow(0x100, "S-1-5-11")}}, true, false},
      {"a deny entry opens nothing", {"S-1-5-18", std::vector{AccessEntry{AccessEntry::Kind::kDeny, false, 0x2, "S-1-1-0"}}},
       false, true},
      {"inherit-only modify for users", {"S-1-5-18", std::vector{allow(0x1301bf, "S-1-5-11", true)}}, false, true},
      {"an entry of an unknown kind", {"S-1-5-18", std::vector{AccessEntry{AccessEntry::Kind::kOther, false, 0, ""}}},
       false, false},
      // C:\ lets authenticated users add folders to the root itself.
      {"volume root, users add folders", {"S-1-5-32-544", std::vector{system_full, allow(0x4, "S-1-5-11")}}, true, true},
      {"volume root, users add files", {"S-1-5-32-544", std::vector{system_full, allow(0x2, "S-1-5-11")}}, true, false},
      {"a folder below, users add folders", {"S-1-5-32-544", std::vector{allow(0x4, "S-1-5-11")}}, false, false},
  };
  // Each case passes when the outcome of CheckProtected, error or none, matches `ok`; the path
  // only appears in the message.
  for (const Case& c : cases) {
    const Error err = CheckProtected(c.security, self, c.volume_root, "C:\\x");
    EXPECT_EQ(!err, c.ok) << c.what << ": " << err.Text();
  }
  // The message names the path, the account and the whole mask in hex.
  EXPECT_EQ(CheckProtected({"S-1-5-18", std::vector{allow(0x2, "S-1-5-11")}}, self, false, "C:\\x").Text(),
            "C:\\x lets S-1-5-11 change it (rights 0x2)");
}

}  // namespace
}  // namespace base
