/*
 * Checks that every accepted UUID form reads to the same value, that each rejection carries its
 * exact message text, and how the zero value behaves.
 */
#include "common/uuid/uuid.h"

#include <gtest/gtest.h>

namespace uuid {
namespace {

constexpr char kCanonical[] = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";

TEST(UuidTest, ParsesEveryAcceptedForm) {
  const char* forms[] = {
      "6ba7b810-9dad-11d1-80b4-00c04fd430c8",
      "6BA7B810-9DAD-11D1-80B4-00C04FD430C8",
      "{6ba7b810-9dad-11d1-80b4-00c04fd430c8}",
      "x6BA7B810-9dad-11d1-80b4-00c04fd430c8y",  // outer characters are not checked
      "urn:uuid:6ba7b810-9dad-11d1-80b4-00c04fd430c8",
      "URN:UUID:6ba7b810-9dad-11d1-80b4-00c04fd430c8",
      "6ba7b8109dad11d180b400c04fd430c8",
      "6BA7B8109DAD11D180B400C04FD430C8",
  };
  // Each form, whatever its case or wrapping, must write back as the lower-case canonical text.
  for (const char* f : forms) {
    auto r = Parse(f);
    ASSERT_FALSE(r.error()) << f << ": " << r.error().Text();
    EXPECT_EQ(r.value().ToString(), kCanonical) << f;
  }
  // The first digit pair lands in bytes[0] and the last in bytes[15].
  EXPECT_EQ(Parse(kCanonical).value().bytes[0], 0x6b);
  EXPECT_EQ(Parse(kCanonical).value().bytes[15], 0xc8);
}

TEST(UuidTest, RejectsWithTheExactTexts) {
  // The urn prefix error quotes the first nine characters with escapes, so a newline and the byte
  // 0xff appear as \n and \xff. In the 38-character case the middle 36 characters start at
  // "ba7b810-", so the hyphen check at position 8 fails.
  const std::pair<std::string, std::string> cases[] = {
      {"", "invalid UUID length: 0"},
      {"6ba7b810-9dad-11d1-80b4-00c04fd430c", "invalid UUID length: 35"},
      // 38 characters: the value after the first one must be the hyphenated form.
      {"6ba7b810-9dad-11d1-80b4-00c04fd430c8ab", "invalid UUID format"},
      {"urn:uuix:6ba7b810-9dad-11d1-80b4-00c04fd430c8", "invalid urn prefix: \"urn:uuix:\""},
      {"urn\n\xffuid:6ba7b810-9dad-11d1-80b4-00c04fd430c8", "invalid urn prefix: \"urn\\n\\xffuid:\""},
      {"6ba7b810+9dad-11d1-80b4-00c04fd430c8", "invalid UUID format"},
      {"6ba7b810-9dad-11d1-80b4-00c04fd430cg", "invalid UUID format"},
      {"6ba7b8109dad11d180b400c04fd430cz", "invalid UUID format"},
      {"{6ba7b810-9dad-11d1-80b4+00c04fd430c8}", "invalid UUID format"},
      {"é", "invalid UUID length: 2"},  // the length counts bytes
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(Parse(in).error().Text(), want) << in;
  }
}

TEST(UuidTest, ZeroValue) {
  UUID zero;
  EXPECT_TRUE(zero.IsZero());
  EXPECT_EQ(zero.ToString(), "00000000-0000-0000-0000-000000000000");
  // A parsed non-zero value must differ from the zero value.
  EXPECT_FALSE(Parse(kCanonical).value() == zero);
}

}  // namespace
}  // namespace uuid
