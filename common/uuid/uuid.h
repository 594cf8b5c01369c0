#pragma once
// A 16-byte UUID value and its text forms. Written always as 36 lower-case
// hexadecimal characters in groups 8-4-4-4-12; read from that form in either
// case, the same inside braces (or any two outer characters), after the
// prefix "urn:uuid:", or as 32 bare hexadecimal digits.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/base/error.h"

namespace uuid {

struct UUID {
  std::array<uint8_t, 16> bytes{};  // zero value: 00000000-0000-0000-0000-000000000000

  bool operator==(const UUID&) const = default;
  bool IsZero() const { return *this == UUID(); }
  std::string ToString() const;
  // Appends the 36-character form.
  void AppendTo(std::string& out) const;
};

// Fails with "invalid UUID length: %d", "invalid urn prefix: %q" (the first
// nine characters) or "invalid UUID format".
base::Result<UUID> Parse(std::string_view text);

}  // namespace uuid
