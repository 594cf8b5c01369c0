/*
 * Caches the host name in one process-wide state guarded by a mutex: Hostname asks the reader
 * until a call succeeds and then returns the kept copy, while the test scope swaps the reader and
 * clears the cache on entry and exit.
 */
#include "common/runtime/util/hostname.h"

#include <mutex>
#include <optional>
#include <utility>

namespace util {
namespace {

struct HostState {
  std::mutex mu;
  std::optional<std::string> kept;
  // Starts as the platform reader; only the test scope replaces it.
  std::function<base::Result<std::string>()> reader = ReadHostnameFromOs;
};

HostState& State() {
  static HostState state;
  return state;
}

}  // namespace

std::string Hostname(std::string_view fallback) {
  HostState& s = State();
  std::lock_guard lock(s.mu);
  if (s.kept) return *s.kept;
  base::Result<std::string> read = s.reader();
  if (read.error()) return std::string(fallback);
  s.kept = std::move(read.value());
  return *s.kept;
}

ScopedHostnameReaderForTesting::ScopedHostnameReaderForTesting(
    std::function<base::Result<std::string>()> reader) {
  HostState& s = State();
  std::lock_guard lock(s.mu);
  previous_ = std::exchange(s.reader, std::move(reader));
  s.kept.reset();
}

ScopedHostnameReaderForTesting::~ScopedHostnameReaderForTesting() {
  HostState& s = State();
  std::lock_guard lock(s.mu);
  s.reader = std::move(previous_);
  s.kept.reset();
}

}  // namespace util
