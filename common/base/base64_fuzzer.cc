// Base64 text of any shape decodes or fails at a byte inside it; bytes of any
// shape encode to text that decodes back to them. A broken property aborts,
// which the fuzzer reports.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/base/base64.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool IsAlphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// The offset named by "illegal base64 data at input byte N".
size_t ErrorOffset(const std::string& text) {
  constexpr std::string_view kPrefix = "illegal base64 data at input byte ";
  Check(text.compare(0, kPrefix.size(), kPrefix) == 0 && text.size() > kPrefix.size());
  size_t at = 0;
  for (size_t i = kPrefix.size(); i < text.size(); ++i) {
    Check(text[i] >= '0' && text[i] <= '9');
    at = at * 10 + static_cast<size_t>(text[i] - '0');
  }
  return at;
}

void CheckDecode(std::string_view text) {
  const base::Result<std::string> decoded = base::Base64Decode(text);
  if (decoded.error()) {
    Check(ErrorOffset(decoded.error().Text()) <= text.size());
    return;
  }
  // Every alphabet character carries six bits; padding and line breaks none.
  size_t symbols = 0;
  for (char c : text) {
    if (IsAlphabet(c)) {
      ++symbols;
    } else {
      Check(c == '=' || c == '\r' || c == '\n');
    }
  }
  Check(decoded.value().size() == symbols * 6 / 8);
  // Written out again (the unused low bits now zero), it reads back the same.
  const base::Result<std::string> again = base::Base64Decode(base::Base64Encode(decoded.value()));
  Check(!again.error() && again.value() == decoded.value());
}

void CheckEncode(std::string_view bytes) {
  const std::string text = base::Base64Encode(bytes);
  Check(text.size() == (bytes.size() + 2) / 3 * 4);
  const base::Result<std::string> back = base::Base64Decode(text);
  Check(!back.error() && back.value() == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckDecode(input);
  CheckEncode(input);
  return 0;
}
