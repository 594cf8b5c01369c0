// Configuration text of any shape must decode or fail cleanly.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "src/config/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Only crashes and sanitizer reports count; the outcome itself is not checked.
  static_cast<void>(config::Parse(std::string_view(reinterpret_cast<const char*>(data), size)));
  return 0;
}
