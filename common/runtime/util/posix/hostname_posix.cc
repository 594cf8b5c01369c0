/*
 * Reads the host name with gethostname into a zeroed 256-byte buffer.
 */
#include <cerrno>
#include <cstring>
#include <string>

#include <unistd.h>

#include "common/runtime/util/hostname.h"

namespace util {

base::Result<std::string> ReadHostnameFromOs() {
  char buf[256] = {};
  // Passing one byte less than the buffer keeps a terminating zero even if the name is cut short.
  if (gethostname(buf, sizeof buf - 1) != 0) {
    return base::NewError(std::string("gethostname: ") + std::strerror(errno));
  }
  return buf;
}

}  // namespace util
