// Duration texts of any shape must parse or fail with a message that quotes them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/base/duration.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const base::Result<base::Duration> value = base::ParseDuration(text);
  if (const base::Error& err = value.error()) {
    // Every message ends with the quoted text.
    const std::string quoted = base::QuoteDurationText(text);
    const std::string msg = err.Text();
    if (msg.size() < quoted.size() || msg.compare(msg.size() - quoted.size(), quoted.size(), quoted) != 0) std::abort();
  } else if (value->count() != 0 && text.find_first_of("123456789") == std::string_view::npos) {
    std::abort();  // a non-zero duration needs a non-zero digit
  }
  return 0;
}
