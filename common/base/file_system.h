#pragma once
// The file-system operations of the installers, the reboot disabler and the
// feature update. Paths are UTF-8; failures are SystemErrors whose text names
// the operation and the path, as "stat <path>: <system text>".

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/base/error.h"

namespace base {

struct FileInfo {
  bool is_dir = false;
};

// Follows links. A missing path is an error for which IsNotExist holds.
Result<FileInfo> Stat(const std::string& path);

// Renames `from` to `to` in one step, replacing a file already named `to`:
// there is never a moment where neither name exists.
Error Rename(const std::string& from, const std::string& to);

// One folder; its parent must exist. An existing folder is an error.
Error MakeDir(const std::string& path);
// The folder and every missing parent; an existing folder is no error.
Error MakeDirs(const std::string& path);

// One file or empty folder.
Error Remove(const std::string& path);
// The path and everything below it; a missing path is no error. Below its
// parent nothing is opened by a path: each entry is opened by its name
// inside its folder's held handle and deleted through a handle of its own
// that does not follow links, so a symbolic link, junction or mount point at
// any depth, also one made during the walk, is removed itself, never what
// it points to (windows/tree_removal.h). The folders above `path` are the
// caller's to trust.
Error RemoveAll(const std::string& path);

// The names of a folder's entries (files and folders), sorted by name.
Result<std::vector<std::string>> ReadDirNames(const std::string& path);

// The paths that match a pattern whose last element may hold "*" and "?"
// ("C:\dir\*" gives every entry of C:\dir, dot names included), sorted. A
// folder that cannot be read gives no match and no error.
std::vector<std::string> Glob(const std::string& pattern);

// The value of an environment variable; none when it is not set (a variable
// set to "" has the value "").
std::optional<std::string> GetEnv(const std::string& name);
// Reads one environment variable: GetEnv, or a substitute in tests.
using EnvReader = std::function<std::optional<std::string>(const std::string& name)>;

// Turns the WOW64 file-system redirection off for the calling thread while it
// lives, and back to the saved state when it goes, on the same thread. Does
// nothing unless `enable` is true (a 32-bit process on 64-bit Windows) and
// nothing at all outside Windows. The results of both calls are not examined.
class ScopedWow64RedirectionOff {
 public:
  explicit ScopedWow64RedirectionOff(bool enable);
  ~ScopedWow64RedirectionOff();
  ScopedWow64RedirectionOff(const ScopedWow64RedirectionOff&) = delete;
  ScopedWow64RedirectionOff& operator=(const ScopedWow64RedirectionOff&) = delete;

 private:
  // Used by the Windows implementation only.
  [[maybe_unused]] bool active_ = false;
  [[maybe_unused]] void* old_value_ = nullptr;
};

}  // namespace base
