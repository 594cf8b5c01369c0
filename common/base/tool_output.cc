/*
 * Guesses the encoding of a program's output and converts it to UTF-8, trying UTF-16LE with a
 * byte-order mark, then UTF-16LE whose high bytes are all zero, then UTF-8, and only then the
 * caller's code page decoder.
 */
#include "common/base/tool_output.h"

#include "common/base/utf8.h"

namespace base {
namespace {

constexpr std::string_view kUtf16LeBom = "\xFF\xFE";

bool IsValidUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    uint32_t rune;
    const size_t used = Utf8Decode(bytes.substr(i), &rune);
    // An invalid byte uses 1 and reads as U+FFFD; U+FFFD itself takes 3.
    if (rune == kRuneError && used == 1) return false;
    i += used;
  }
  return true;
}

bool IsPlainUtf16(std::string_view bytes) {
  if (bytes.empty() || bytes.size() % 2 != 0) return false;
  // Only odd-index bytes are tested, so without a mark only UTF-16 of characters below U+0100 is
  // recognized.
  for (size_t i = 1; i < bytes.size(); i += 2) {
    if (bytes[i] != '\0') return false;
  }
  return true;
}

std::string FromUtf16Le(std::string_view bytes) {
  // Pairs bytes low first, so bytes 0x1E, 0x04 give U+041E; an odd last byte is dropped.
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  return Utf16ToUtf8(units);
}

}  // namespace

std::string DecodeToolOutput(std::string_view bytes, const CodePageDecoder& from_code_page) {
  if (bytes.starts_with(kUtf16LeBom)) return FromUtf16Le(bytes.substr(kUtf16LeBom.size()));
  // Comes before the UTF-8 test, since zero bytes are valid UTF-8 and "O", 0, "K", 0 would
  // otherwise pass through unchanged.
  if (IsPlainUtf16(bytes)) return FromUtf16Le(bytes);
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return from_code_page(bytes);
}

std::string DecodeToolOutput(std::string_view bytes) { return DecodeToolOutput(bytes, FromToolCodePage); }

}  // namespace base
