#pragma once
// The machine's host name, read from the operating system once.

#include <functional>
#include <string>
#include <string_view>

#include "common/base/error.h"

namespace util {

// The host name; read on first success and kept. On failure `fallback`
// comes back and nothing is kept, so a later call asks again.
std::string Hostname(std::string_view fallback);

// The operating system's answer (platform code).
base::Result<std::string> ReadHostnameFromOs();

// Replaces the operating system's answer for the scope's lifetime and forgets
// any kept name on entry and exit.
class ScopedHostnameReaderForTesting {
 public:
  explicit ScopedHostnameReaderForTesting(std::function<base::Result<std::string>()> reader);
  ~ScopedHostnameReaderForTesting();
  ScopedHostnameReaderForTesting(const ScopedHostnameReaderForTesting&) = delete;
  ScopedHostnameReaderForTesting& operator=(const ScopedHostnameReaderForTesting&) = delete;

 private:
  std::function<base::Result<std::string>()> previous_;
};

}  // namespace util
