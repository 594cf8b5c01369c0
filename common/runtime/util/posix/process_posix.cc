/*
 * Resolves the running executable through the /proc/self/exe link; readlink adds no terminator,
 * and a result filling the whole buffer may be cut off, so that case counts as failure and yields
 * an empty string.
 */
#include <unistd.h>

#include <string>

#include "common/runtime/util/process.h"

namespace util {

std::string ExecutablePathFromOs() {
  std::string buf(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return {};
  buf.resize(static_cast<size_t>(n));
  return buf;
}

}  // namespace util
