// The same test in Unix terms, for the Linux build's tests of the code that
// relies on it: the file and every folder above it owned by root or by the
// account the process runs as, and writable by no one else; a folder that
// others may write but whose sticky bit keeps them from replacing what is
// not theirs (/tmp) passes as a folder above.

#include "common/base/trusted_file.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace

Error CheckTrustedFile(const std::string& path) {
  std::string dir = path;
  while (true) {
    char buf[PATH_MAX];
    if (::realpath(dir.c_str(), buf) != nullptr) return CheckChain(buf);
    if (errno != ENOENT) return NewSystemError(errno, "resolve " + path + ": ");
    // Not there: the nearest folder above that is.
    const size_t cut = dir.find_last_of('/');
    if (cut == std::string::npos) dir = ".";
    else dir = cut == 0 ? "/" : dir.substr(0, cut);
    if (dir == "/" || dir == ".") {
      if (::realpath(dir.c_str(), buf) == nullptr) return NewSystemError(errno, "resolve " + path + ": ");
      return CheckChain(buf);
    }
  }
}

}  // namespace base
