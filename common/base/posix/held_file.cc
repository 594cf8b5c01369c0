// The Linux build has no share modes: the hold is an open descriptor, and
// the removal still deletes only the file that was held.

#include "common/base/held_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/base/system_error.h"

namespace base {
namespace {

class PosixHeldFile final : public HeldFile {
 public:
  PosixHeldFile(std::string path, int fd, struct stat st) : path_(std::move(path)), fd_(fd), st_(st) {}
  ~PosixHeldFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixHeldFile(const PosixHeldFile&) = delete;
  PosixHeldFile& operator=(const PosixHeldFile&) = delete;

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
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {nullptr, NewSystemError(errno, "open " + path + ": ")};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int code = errno;
    ::close(fd);
    return {nullptr, NewSystemError(code, "open " + path + ": ")};
  }
  return {std::make_unique<PosixHeldFile>(path, fd, st), {}};
}

}  // namespace base
