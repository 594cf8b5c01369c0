// UUID texts of any shape parse or fail with one of the three messages; a
// parsed value written out reads back as the same value, and its text is the
// canonical form of what was read. A broken property aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/uuid/uuid.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The 32 hexadecimal digits of a text that parsed, in lower case.
std::string Digits(std::string_view text) {
  if (text.size() == 45) text.remove_prefix(9);
  if (text.size() == 38) text = text.substr(1, 36);
  std::string out;
  for (char c : text) {
    if (c != '-' || text.size() == 32) out += Lower(c);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const base::Result<uuid::UUID> parsed = uuid::Parse(text);
  if (parsed.error()) {
    const std::string msg = parsed.error().Text();
    const bool accepted_length = size == 32 || size == 36 || size == 38 || size == 45;
    if (accepted_length) {
      Check(msg == "invalid UUID format" || (size == 45 && StartsWith(msg, "invalid urn prefix: ")));
    } else {
      Check(msg == "invalid UUID length: " + std::to_string(size));
    }
    return 0;
  }
  const std::string canonical = parsed.value().ToString();
  Check(canonical.size() == 36);
  for (size_t i = 0; i < canonical.size(); ++i) {
    const char c = canonical[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    Check(dash ? c == '-' : (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
  }
  // The value is the digits that were read, whatever the form.
  std::string canonical_digits = canonical;
  std::erase(canonical_digits, '-');
  Check(canonical_digits == Digits(text));
  const base::Result<uuid::UUID> again = uuid::Parse(canonical);
  Check(!again.error() && again.value() == parsed.value() && again.value().ToString() == canonical);
  return 0;
}
