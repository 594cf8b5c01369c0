/*
 * Encodes and decodes standard padded base64. The encoder packs three bytes into 24 bits and emits
 * four six-bit symbols. The decoder reads four-symbol quanta back, skips line breaks, accepts
 * padding only at the very end, and names the offending input offset when it fails.
 */
#include "common/base/base64.h"

#include <array>
#include <cstdint>

namespace base {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps each byte to its six-bit value, or to -1 when it is not in the alphabet, so decoding
// rejects a byte with one lookup.
constexpr std::array<int8_t, 256> MakeDecodeTable() {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  return t;
}
constexpr auto kDecode = MakeDecodeTable();

Error Illegal(size_t at) { return NewError("illegal base64 data at input byte " + std::to_string(at)); }

}  // namespace

std::string Base64Encode(std::string_view in) {
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    const uint32_t v = (uint32_t(uint8_t(in[i])) << 16) | (uint32_t(uint8_t(in[i + 1])) << 8) | uint8_t(in[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One or two bytes are left over. For example, "a" (0x61) gives v = 0x610000, whose symbols 24
  // and 16 are "YQ", followed by two padding signs.
  const size_t rest = in.size() - i;
  if (rest > 0) {
    uint32_t v = uint32_t(uint8_t(in[i])) << 16;
    if (rest == 2) v |= uint32_t(uint8_t(in[i + 1])) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

Result<std::string> Base64Decode(std::string_view in) {
  std::string out;
  out.reserve(in.size() / 4 * 3);
  size_t si = 0;
  auto skip_newlines = [&] {
    while (si < in.size() && (in[si] == '\n' || in[si] == '\r')) ++si;
  };
  while (true) {
    // Line breaks between quanta and at the end are skipped, so text made only of line breaks
    // decodes to nothing.
    skip_newlines();
    if (si >= in.size()) return out;
    // One quantum of up to four characters.
    uint32_t value = 0;
    size_t got = 0;
    for (; got < 4; ++got) {
      skip_newlines();
      if (si >= in.size()) {
        if (got == 0) return out;
        // Input ended inside a quantum, so the offset is taken back by the characters read:
        // "YWJjZA" ends with two read, which names byte 6 - 2 = 4.
        return Illegal(si - got);
      }
      const size_t at = si;
      const char c = in[si++];
      // A '=' in the first two places fails at once: "Y===" fails at byte 1.
      if (c == '=') {
        // Padding: only in the last two places of the last quantum.
        if (got < 2) return Illegal(at);
        if (got == 2) {
          skip_newlines();
          // "YQ=" ends after one '=' and names the end, byte 3.
          if (si >= in.size()) return Illegal(in.size());
          // "YQ=x" names byte 2, the first '='.
          if (in[si] != '=') return Illegal(si - 1);
          ++si;
        }
        skip_newlines();
        // Nothing but line breaks may follow padding: "YQ==YQ==" fails at byte 4.
        if (si < in.size()) return Illegal(si);
        break;
      }
      const int8_t d = kDecode[static_cast<unsigned char>(c)];
      if (d < 0) return Illegal(at);
      value = (value << 6) | static_cast<uint32_t>(d);
    }
    if (got == 4) {
      out += static_cast<char>(value >> 16);
      out += static_cast<char>((value >> 8) & 0xFF);
      out += static_cast<char>(value & 0xFF);
      continue;
    }
    // got is 2 or 3 with padding.
    value <<= 6 * (4 - got);
    // The 12 or 18 bits read are now left-aligned in 24. For example, "YQ==" gives 1552 << 12 =
    // 0x610000, whose top byte is 'a'; bits below the last whole byte are dropped.
    out += static_cast<char>(value >> 16);
    if (got == 3) out += static_cast<char>((value >> 8) & 0xFF);
    return out;
  }
}

}  // namespace base
