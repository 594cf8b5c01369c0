/*
 * Hands a whole buffer to file descriptor 1 or 2 with write(2), looping over partial writes and
 * retrying when a signal interrupts the call before any bytes go out.
 */
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/runtime/logger/std_stream.h"

namespace logger {

base::Error WriteStdStream(StdStream stream, std::string_view bytes) {
  const int fd = stream == StdStream::kOut ? STDOUT_FILENO : STDERR_FILENO;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::NewError(std::string("write: ") + std::strerror(errno));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace logger
