#pragma once
// Where text records go. MEMORY shares its order with STDOUT; two
// destinations are equal only when both fields are.

#include <string>
#include <string_view>

namespace logger {

// The text is a view of a constant with static storage.
struct Destination {
  int order = 0;
  std::string_view value;

  bool operator==(const Destination&) const = default;
};

inline constexpr Destination kFile{1, "\"FILE\""};
inline constexpr Destination kStdout{2, "\"STDOUT\""};
inline constexpr Destination kStderr{3, "\"STDERR\""};
inline constexpr Destination kDiscard{4, "\"DISCARD\""};
inline constexpr Destination kMemory{2, "\"MEMORY\""};

// `d`, or FILE when its order is not between 1 and 4.
Destination Normalized(const Destination& d);

// The JSON form is the quoted name. Reading trims and upper-cases the raw JSON
// token; FILE, STDOUT, STDERR and DISCARD are recognised, anything else (MEMORY
// included) reads as FILE.
std::string DestinationToJson(const Destination& d);
Destination DestinationFromJson(std::string_view raw_token);

}  // namespace logger
