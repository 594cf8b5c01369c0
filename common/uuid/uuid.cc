/*
 * Parses UUID text in four forms and writes the canonical one. The text length picks the form. The
 * urn and braced forms are cut down to the 36-character hyphenated body, which is then checked for
 * hyphens and read byte by byte. The bare 32-digit form is read directly.
 */
#include "common/uuid/uuid.h"

#include "common/base/format.h"

namespace uuid {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte of two hexadecimal digits, or -1.
int HexByte(char hi, char lo) {
  const int h = HexValue(hi);
  const int l = HexValue(lo);
  // For '6' and 'b' this gives 6 << 4 | 11 = 0x6b.
  return h < 0 || l < 0 ? -1 : h << 4 | l;
}

// The comparison ignores case and reads nine characters, so callers must pass at least nine.
bool IsUrnPrefix(std::string_view s) {
  constexpr std::string_view kPrefix = "urn:uuid:";
  for (size_t i = 0; i < kPrefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kPrefix[i]) return false;
  }
  return true;
}

base::Error FormatError() { return base::NewError("invalid UUID format"); }

}  // namespace

base::Result<UUID> Parse(std::string_view s) {
  UUID id;
  switch (s.size()) {
    case 36:
      break;
    case 36 + 9:
      if (!IsUrnPrefix(s)) return base::Errorf("invalid urn prefix: %q", s.substr(0, 9));
      s.remove_prefix(9);
      break;
    case 36 + 2:
      // The outer characters, normally braces, are not checked.
      s = s.substr(1, 36);
      break;
    // The bare form has no hyphens, so byte i is read straight from digits 2i and 2i+1.
    case 32:
      for (size_t i = 0; i < 16; ++i) {
        const int b = HexByte(s[i * 2], s[i * 2 + 1]);
        if (b < 0) return FormatError();
        id.bytes[i] = static_cast<uint8_t>(b);
      }
      return id;
    default:
      return base::Errorf("invalid UUID length: %d", s.size());
  }
  if (s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') return FormatError();
  // Where each byte's two digits start, stepping over the hyphens at 8, 13, 18 and 23; for
  // example, byte 4 starts at 9.
  static constexpr size_t kOffsets[16] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};
  for (size_t i = 0; i < 16; ++i) {
    const int b = HexByte(s[kOffsets[i]], s[kOffsets[i] + 1]);
    if (b < 0) return FormatError();
    id.bytes[i] = static_cast<uint8_t>(b);
  }
  return id;
}

void UUID::AppendTo(std::string& out) const {
  static constexpr char kHex[] = "0123456789abcdef";
  char buf[36];
  size_t n = 0;
  for (size_t i = 0; i < 16; ++i) {
    // A hyphen before bytes 4, 6, 8 and 10 gives groups of 8-4-4-4-12 digits, and 32 digits plus
    // four hyphens fill the 36 places exactly.
    if (i == 4 || i == 6 || i == 8 || i == 10) buf[n++] = '-';
    buf[n++] = kHex[bytes[i] >> 4];
    buf[n++] = kHex[bytes[i] & 15];
  }
  out.append(buf, sizeof buf);
}

std::string UUID::ToString() const {
  std::string out;
  AppendTo(out);
  return out;
}

}  // namespace uuid
