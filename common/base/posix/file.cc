/*
 * POSIX versions of the platform hooks: the native path style, the text of an errno code, and
 * reading a whole file into a string.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/base/file.h"
#include "common/base/file_path.h"

namespace base {

PathStyle NativePathStyle() { return PathStyle::kPosix; }

std::string SystemErrorText(uint32_t code) { return std::strerror(static_cast<int>(code)); }

// Reads in 64 KiB blocks until read returns 0, retrying on EINTR; a failure returns the text of
// the read error with the path.
Result<std::string> ReadFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return NewError("open " + path + ": " + SystemErrorText(errno));
  std::string data;
  char buf[65536];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // errno is saved before close, which may overwrite it.
      const int err = errno;
      ::close(fd);
      return NewError("read " + path + ": " + SystemErrorText(err));
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
}

}  // namespace base
