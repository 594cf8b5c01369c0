/*
 * Decodes and encodes UTF-8 one rune at a time and converts between UTF-8 and UTF-16. Utf8Decode
 * is the one decoder: Utf8RuneLength, Utf8RuneCount, Utf8Prefix and Utf8ToUtf16 step through their
 * input with it. On non-empty input it always consumes at least one byte, so those loops always
 * end, and each invalid byte counts as one kRuneError. Utf8Append is the one encoder, used by
 * Utf8Encode and Utf16ToUtf8; it turns surrogates and values above 0x10FFFF into kRuneError, so
 * its output is always well-formed.
 */
#include "common/base/utf8.h"

namespace base {

size_t Utf8Decode(std::string_view s, uint32_t* rune) {
  if (s.empty()) {
    *rune = kRuneError;
    return 0;
  }
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) {
    *rune = b0;
    return 1;
  }
  size_t need;
  uint32_t r;
  // These are the bounds for the first continuation byte. They are narrowed for lead bytes E0, ED,
  // F0 and F4 to reject overlong forms, surrogates and values above 0x10FFFF. For example, E0 80
  // 80 (an overlong zero) fails because lo is 0xA0.
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 are left out because they could only start overlong encodings of values below 0x80.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1; r = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2; r = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3; r = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    *rune = kRuneError;
    return 1;
  }
  // A truncated sequence uses only its lead byte, so the bytes after it are examined again as
  // fresh input.
  if (s.size() < need + 1) {
    *rune = kRuneError;
    return 1;
  }
  for (size_t k = 1; k <= need; ++k) {
    const auto b = static_cast<unsigned char>(s[k]);
    // Only the first continuation byte uses the narrowed range; later ones must be in 80..BF.
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) {
      *rune = kRuneError;
      return 1;
    }
    // For E2 82 AC, r goes from 0x2 to 0x82 and then to 0x20AC.
    r = (r << 6) | (b & 0x3F);
  }
  *rune = r;
  return need + 1;
}

size_t Utf8RuneLength(std::string_view s) {
  uint32_t r;
  return Utf8Decode(s, &r);
}

size_t Utf8RuneCount(std::string_view s) {
  size_t count = 0;
  // Each step advances by at least one byte, and each invalid byte counts as one rune.
  for (size_t i = 0; i < s.size(); i += Utf8RuneLength(s.substr(i))) ++count;
  return count;
}

std::string Utf8Prefix(std::string_view s, size_t n) {
  size_t i = 0;
  // Stops after n runes or at the end. Because decoding never splits a valid sequence, the prefix
  // never ends mid-rune.
  for (size_t k = 0; k < n && i < s.size(); ++k) i += Utf8RuneLength(s.substr(i));
  return std::string(s.substr(0, i));
}

void Utf8Append(std::string& out, uint32_t r) {
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = kRuneError;
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    // For U+00E9 the two bytes are 0xC0|0x03 = C3 and 0x80|0x29 = A9.
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

std::string Utf8Encode(uint32_t rune) {
  std::string s;
  Utf8Append(s, rune);
  return s;
}

bool Utf8IsPrint(uint32_t r) {
  if (r < 0x20 || r == 0x7F) return false;
  if (r < 0x7F) return true;
  if (r < 0xA0) return false;  // C1 controls
  if (r == 0xAD) return false;  // soft hyphen
  if (r >= 0x2000 && r <= 0x200F) return false;  // spaces and format marks
  if (r >= 0x2028 && r <= 0x202F) return false;
  if (r >= 0x205F && r <= 0x206F) return false;
  if (r == 0x3000 || r == 0xFEFF) return false;
  if (r >= 0xD800 && r <= 0xDFFF) return false;
  if (r >= 0xE000 && r <= 0xF8FF) return false;  // private use
  if (r >= 0xFFF0 && r <= 0xFFFB) return false;
  // The mask catches U+FFFE and U+FFFF in every plane. For example, 0x1FFFE & 0xFFFE is 0xFFFE.
  if ((r & 0xFFFE) == 0xFFFE) return false;  // noncharacters
  if (r > 0x10FFFF) return false;
  return true;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  // Each UTF-16 unit yields at least one byte, so the input size is a lower bound.
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    // A high surrogate followed by a low one is combined. For D83D DE00 this gives 0x10000 +
    // 0xF400 + 0x200 = 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kRuneError;
    }
    Utf8Append(out, c);
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    uint32_t r;
    i += Utf8Decode(s.substr(i), &r);
    // Utf8Decode never yields a surrogate or a value above 0x10FFFF, so only this range needs a
    // surrogate pair, the reverse of Utf16ToUtf8's arithmetic.
    if (r >= 0x10000) {
      r -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (r >> 10));
      out += static_cast<char16_t>(0xDC00 + (r & 0x3FF));
    } else {
      out += static_cast<char16_t>(r);
    }
  }
  return out;
}

}  // namespace base
