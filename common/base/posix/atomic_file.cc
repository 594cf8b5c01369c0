/*
 * Replaces a file's contents at once on POSIX: the data goes to a new temporary file, is flushed
 * to disk, then renamed over the target, so readers see either the old or the whole new contents.
 * Temporary names come from TemporaryNameFor with the process id and an attempt number; on any
 * failure the temporary is unlinked again.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/base/atomic_file.h"
#include "common/base/system_error.h"

namespace base {
namespace {

constexpr unsigned kAttempts = 16;

Error Failed(const std::string& step, const std::string& path, int code) {
  return NewSystemError(static_cast<uint32_t>(code), step + " " + path + ": ");
}

Error WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    // An interrupted write is retried; a partial write only drops the bytes written and loops for
    // the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return NewSystemError(static_cast<uint32_t>(errno));
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace

Error WriteFileAtomically(const std::string& path, std::string_view data) {
  std::string temporary;
  int fd = -1;
  // O_EXCL makes each name a new file, never one already there, and O_NOFOLLOW refuses a link at
  // it; only EEXIST moves on to the next of at most 16 names.
  for (unsigned attempt = 0; attempt < kAttempts && fd < 0; ++attempt) {
    temporary = TemporaryNameFor(path, static_cast<unsigned>(getpid()), attempt);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0 && errno != EEXIST) return Failed("create", temporary, errno);
  }
  // All 16 names existed: reported as EEXIST on the last name tried.
  if (fd < 0) return Failed("create", temporary, EEXIST);
  Error err = WriteAll(fd, data);
  if (err) err = NewError("write " + temporary + ": " + err.Text());
  // Flushing before the rename keeps the name from ever pointing at data not yet on disk.
  if (!err && ::fsync(fd) != 0) err = Failed("flush", temporary, errno);
  ::close(fd);
  // rename replaces `path` in one step when the temporary lies on the same file system.
  if (!err && std::rename(temporary.c_str(), path.c_str()) != 0) err = Failed("replace", path, errno);
  // After a successful rename the temporary name is gone, so it is unlinked only on failure.
  if (err) ::unlink(temporary.c_str());
  return err;
}

}  // namespace base
