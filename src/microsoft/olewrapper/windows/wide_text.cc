/*
 * Converts between UTF-8 and wchar_t text by way of UTF-16 strings.
 */
#include "src/microsoft/olewrapper/windows/wide_text.h"

#include "common/base/utf8.h"

namespace olewrapper {

// The casts below rely on wchar_t being a 16-bit UTF-16 unit, as it is on Windows.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring Widen(std::string_view text) {
  const std::u16string wide = base::Utf8ToUtf16(text);
  return std::wstring(reinterpret_cast<const wchar_t*>(wide.data()), wide.size());
}

std::string Narrow(const wchar_t* text, size_t length) {
  // A null pointer gives an empty string; otherwise exactly `length` units are read, with no
  // terminator needed.
  if (text == nullptr) return "";
  return base::Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

}  // namespace olewrapper
