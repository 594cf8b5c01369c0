// The same test in Unix terms, for the Linux build's tests of the code that
// relies on it: the file and every folder above it owned by root or by the
// account the process runs as, and writable by no one else; a folder that
// others may write but whose sticky bit keeps them from replacing what is
// not theirs (/tmp) passes as a folder above.

#include "common/base/trusted_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "common/base/format.h"
#include "common/base/system_error.h"

namespace base {
namespace {

Error CheckOne(const std::string& path, bool is_object) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return NewSystemError(errno, "stat " + path + ": ");
  if (st.st_uid != 0 && st.st_uid != ::geteuid()) return Errorf("%s is owned by uid %d, not by the system", path, st.st_uid);
  const bool others_write = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  const bool sticky_folder = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0;
  if (others_write && (is_object || !sticky_folder)) {
    return Errorf("%s lets others change it (mode %o)", path, st.st_mode & 07777);
  }
  return {};
}

// The object (the file, or the nearest folder of a missing one) and every
// folder above it.
Error CheckChain(const std::string& resolved) {
  if (Error e = CheckOne(resolved, true)) return e;
  std::string dir = resolved;
  while (dir.size() > 1) {
    const size_t cut = dir.find_last_of('/');
    dir = cut == 0 ? "/" : dir.substr(0, cut);
    if (Error e = CheckOne(dir, false)) return e;
  }
  return {};
}

class PosixTrustedFile final : public TrustedFile {
 public:
  // `fd` -1: the file is not there.
  PosixTrustedFile(std::string named, std::string path, int fd) : named_(std::move(named)), path_(std::move(path)), fd_(fd) {}
  ~PosixTrustedFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixTrustedFile(const PosixTrustedFile&) = delete;
  PosixTrustedFile& operator=(const PosixTrustedFile&) = delete;

  const std::string& Path() const override { return path_; }

  Result<std::string> ReadAll() override {
    if (fd_ < 0) return NewSystemError(ENOENT, "open " + named_ + ": ");
    std::string data;
    char buf[65536];
    for (off_t at = 0;;) {
      const ssize_t n = ::pread(fd_, buf, sizeof buf, at);
      if (n < 0) return NewSystemError(errno, "read " + named_ + ": ");
      if (n == 0) return data;
      data.append(buf, static_cast<size_t>(n));
      at += n;
    }
  }

 private:
  std::string named_, path_;
  int fd_;
};

// The file at `resolved`, opened without following a link and checked on
// that descriptor to be the object whose chain was checked.
Result<std::unique_ptr<TrustedFile>> Hold(const std::string& path, const std::string& resolved) {
  const int fd = ::open(resolved.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return NewSystemError(errno, "open " + path + ": ");
  auto file = std::make_unique<PosixTrustedFile>(path, resolved, fd);
  struct stat held {}, named {};
  if (::fstat(fd, &held) != 0 || ::lstat(resolved.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
      held.st_dev != named.st_dev) {
    return Errorf("%s changed while it was checked", path);
  }
  if (Error e = CheckChain(resolved)) return e;
  return file;
}

}  // namespace

Result<std::unique_ptr<TrustedFile>> OpenTrustedFile(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf) != nullptr) return Hold(path, buf);
  if (errno != ENOENT) return NewSystemError(errno, "resolve " + path + ": ");
  // Not there: the nearest folder above that is.
  std::string dir = path;
  while (true) {
    const size_t cut = dir.find_last_of('/');
    dir = cut == std::string::npos ? "." : cut == 0 ? "/" : dir.substr(0, cut);
    if (::realpath(dir.c_str(), buf) != nullptr) break;
    if (errno != ENOENT || dir == "/" || dir == ".") return NewSystemError(errno, "resolve " + path + ": ");
  }
  const std::string resolved = buf;
  if (Error e = CheckChain(resolved)) return e;
  const std::string rest = dir == "." ? "/" + path : path.substr(dir.size());
  return std::make_unique<PosixTrustedFile>(path, resolved + rest, -1);
}

}  // namespace base
