// The Linux build (the unit tests' platform) has no share modes and cannot
// delete through a descriptor: the hold is an open descriptor of the file
// itself (never through a link, neither at its name nor in a folder above
// it), the copy reads through it, and the removal
// unlinks the name only while it still leads to the file that was held.

#include "common/base/held_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "common/base/system_error.h"

namespace base {
namespace {

constexpr size_t kCopyBlock = 1 << 20;

Error Refusal(int code, const char* why) { return Error(std::make_shared<SystemError>(code, why)); }

Error OpenFailure(int code, const std::string& path) {
  if (IsNotExistCode(code)) return NewSystemError(code, "open " + path + ": ");
  if (code == ELOOP) return Refusal(code, kHoldLink);
  if (code == EACCES || code == EPERM) return Refusal(code, kHoldDenied);
  return NewSystemError(code, "cannot hold it: ");
}

// Whether `fd` is the file `path` names, and not one that a symlink in a
// folder above it leads to: the descriptor's path shows where the open went.
bool ReachedAsNamed(int fd, const std::string& path) {
  char reached[PATH_MAX];
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(self.c_str(), reached, sizeof reached);
  return n > 0 && static_cast<size_t>(n) < sizeof reached && path == std::string(reached, static_cast<size_t>(n));
}

Error CopyBytes(int from, int to, const std::string& from_path, const std::string& to_path) {
  std::vector<char> block(kCopyBlock);
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(from, block.data(), block.size(), at);
    if (got < 0) return NewSystemError(errno, "read " + from_path + ": ");
    if (got == 0) return {};
    at += got;
    for (ssize_t done = 0; done < got;) {
      const ssize_t wrote = ::write(to, block.data() + done, static_cast<size_t>(got - done));
      if (wrote < 0) return NewSystemError(errno, "write " + to_path + ": ");
      done += wrote;
    }
  }
}

class PosixHeldFile final : public HeldFile {
 public:
  PosixHeldFile(std::string path, int fd, struct stat st) : path_(std::move(path)), fd_(fd), st_(st) {}
  ~PosixHeldFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixHeldFile(const PosixHeldFile&) = delete;
  PosixHeldFile& operator=(const PosixHeldFile&) = delete;

  Error CopyTo(const std::string& destination) override {
    const int out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) return NewSystemError(errno, "create " + destination + ": ");
    Error err = CopyBytes(fd_, out, path_, destination);
    ::close(out);
    if (err) ::unlink(destination.c_str());
    return err;
  }

  Error Remove() override {
    struct stat now {};
    if (::lstat(path_.c_str(), &now) != 0) return NewSystemError(errno, "remove " + path_ + ": ");
    if (now.st_dev != st_.st_dev || now.st_ino != st_.st_ino) {
      return NewError("remove " + path_ + ": the name leads to another file than the one installed");
    }
    if (::unlink(path_.c_str()) != 0) return NewSystemError(errno, "remove " + path_ + ": ");
    return {};
  }

 private:
  std::string path_;
  int fd_;
  struct stat st_;
};

}  // namespace

Result<std::unique_ptr<HeldFile>> HoldFile(const std::string& path) {
  // Non-blocking, so that a FIFO at the path is refused rather than waited on.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return OpenFailure(errno, path);
  struct stat st {};
  const char* why = nullptr;
  if (::fstat(fd, &st) != 0) {
    const int code = errno;
    ::close(fd);
    return NewSystemError(code, "cannot hold it: ");
  }
  if (S_ISDIR(st.st_mode)) {
    why = kHoldFolder;
  } else if (!S_ISREG(st.st_mode)) {
    why = kHoldNotDiskFile;
  } else if (!ReachedAsNamed(fd, path)) {
    why = kHoldThroughLink;
  }
  if (why != nullptr) {
    ::close(fd);
    return Refusal(EACCES, why);
  }
  return std::make_unique<PosixHeldFile>(path, fd, st);
}

}  // namespace base
