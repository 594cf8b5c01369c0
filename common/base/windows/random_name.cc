/*
 * Prints four random 32-bit words as eight zero-padded hex digits each; the 32 digits and the
 * terminator fit the 40-character buffer.
 */
#include "common/base/windows/random_name.h"

#include <cstdint>
#include <cwchar>

#include "common/base/windows/security_functions.h"

namespace base::win {

std::wstring RandomHexName() {
  uint32_t bits[4];
  if (!sec::GenRandom(bits, sizeof bits)) return L"";
  wchar_t text[40];
  std::swprintf(text, 40, L"%08x%08x%08x%08x", bits[0], bits[1], bits[2], bits[3]);
  return text;
}

}  // namespace base::win
