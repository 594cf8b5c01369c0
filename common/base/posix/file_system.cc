// The file system outside Windows: what the Linux unit tests run against.

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "common/base/file_system.h"
#include "common/base/status_macros.h"
#include "common/base/system_error.h"

namespace base {
namespace {

// Reads errno when called, so it must follow the failing call directly; MakeDirs sets errno itself
// before calling it.
Error Fail(const std::string& op, const std::string& path) {
  return NewSystemError(static_cast<uint32_t>(errno), op + " " + path + ": ");
}

// Example: Join("/a/", "b") and Join("/a", "b") both give "/a/b"; an empty folder gives just "b".
std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

// ENOTDIR counts as missing: a path through a file names nothing.
bool IsNotExistCode(uint32_t code) { return code == ENOENT || code == ENOTDIR; }

Result<FileInfo> Stat(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Fail("stat", path);
  // stat follows links, so a link to a folder reports a folder.
  return FileInfo{S_ISDIR(st.st_mode)};
}

Error Rename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return Fail("rename", from + " " + to);
  return {};
}

Error MakeDir(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) != 0) return Fail("mkdir", path);
  return {};
}

// An existing folder succeeds and an existing non-folder fails with ENOTDIR; otherwise parents are
// made first, stopping before "/" since a cut at 0 is the root. EEXIST from mkdir is accepted when
// the folder appeared in between.
Error MakeDirs(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    errno = ENOTDIR;
    return Fail("mkdir", path);
  }
  const size_t cut = path.find_last_of('/');
  if (cut != std::string::npos && cut > 0) {
    if (Error err = MakeDirs(path.substr(0, cut))) return err;
  }
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return Fail("mkdir", path);
  return {};
}

Error Remove(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return {};
  // unlink refuses a folder with EISDIR on Linux or EPERM elsewhere; only then is rmdir tried, and
  // its errno is what a failure reports.
  if (errno == EISDIR || errno == EPERM) {
    if (::rmdir(path.c_str()) == 0) return {};
  }
  return Fail("remove", path);
}

Error RemoveAll(const std::string& path) {
  struct stat st {};
  // lstat, so a link is unlinked itself and never followed into what it points to; a missing path
  // is success.
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return Fail("lstat", path);
  }
  if (S_ISDIR(st.st_mode)) {
    ASSIGN_OR_RETURN(auto names, ReadDirNames(path));
    for (const std::string& name : names) {
      if (Error e = RemoveAll(Join(path, name))) return e;
    }
    if (::rmdir(path.c_str()) != 0) return Fail("remove", path);
    return {};
  }
  if (::unlink(path.c_str()) != 0) return Fail("remove", path);
  return {};
}

Result<std::vector<std::string>> ReadDirNames(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return Fail("open", path);
  std::vector<std::string> names;
  // "." and ".." are dropped and the rest sorted by byte order, so callers get a stable order.
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// Only the last component is a pattern. Example: "/x*" cuts at 0, leaving an empty folder that is
// read as "/", and each hit keeps the pattern's folder prefix, as in "/xa". An unreadable folder
// gives no hits.
std::vector<std::string> Glob(const std::string& pattern) {
  const size_t cut = pattern.find_last_of('/');
  const std::string dir = cut == std::string::npos ? "." : pattern.substr(0, cut);
  const std::string leaf = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
  const Result<std::vector<std::string>> names = ReadDirNames(dir.empty() ? "/" : dir);
  std::vector<std::string> hits;
  if (!names.ok()) return hits;
  for (const std::string& name : *names) {
    // With flags 0 a leading dot is matched by "*" like any other character.
    if (::fnmatch(leaf.c_str(), name.c_str(), 0) == 0) {
      hits.push_back(cut == std::string::npos ? name : pattern.substr(0, cut + 1) + name);
    }
  }
  return hits;
}

// Tells an unset variable (nullopt) from one set to "".
std::optional<std::string> GetEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return value;
}

// Nothing to redirect outside Windows, so both ends do nothing.
ScopedWow64RedirectionOff::ScopedWow64RedirectionOff(bool) {}
ScopedWow64RedirectionOff::~ScopedWow64RedirectionOff() = default;

}  // namespace base
