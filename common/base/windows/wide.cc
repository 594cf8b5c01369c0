/*
 * Converts between UTF-8 and Windows wide strings by viewing wchar_t data as UTF-16 code units.
 */
#include "common/base/windows/wide.h"

#include "common/base/utf8.h"

namespace base {

// The casts below need wchar_t and char16_t to have the same width.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring Widen(std::string_view text) {
  const std::u16string wide = Utf8ToUtf16(text);
  return std::wstring(reinterpret_cast<const wchar_t*>(wide.data()), wide.size());
}

std::string Narrow(const wchar_t* text, size_t length) {
  if (text == nullptr) return "";
  return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

}  // namespace base
