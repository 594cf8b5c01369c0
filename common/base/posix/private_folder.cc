// The Linux build's work folder, for the tests of the code that uses one: the
// same refusals (a link in the path, a folder that is still there), with
// owner-only permission bits standing for the access list.

#include "common/base/private_folder.h"

#include <errno.h>
#include <sys/stat.h>

#include "common/base/file_system.h"
#include "common/base/format.h"
#include "common/base/private_folder_internal.h"
#include "common/base/system_error.h"

namespace base {
namespace {

class PosixPrivateFolder final : public PrivateFolder {
 public:
  explicit PosixPrivateFolder(std::string path) : path_(std::move(path)) {}
  const std::string& Path() const override { return path_; }
  Error Remove() override { return RemoveAll(path_); }

 private:
  std::string path_;
};

std::string Start(const std::string& base) { return base.empty() ? "." : base; }

// "" when the path is a plain folder (not a link), else why not; ENOENT in
// `missing` when it is not there.
std::string Examine(const std::string& path, bool* missing) {
  struct stat st {};
  *missing = false;
  if (::lstat(path.c_str(), &st) != 0) {
    *missing = errno == ENOENT;
    return "cannot be examined";
  }
  if (S_ISLNK(st.st_mode)) return "is a link or junction";
  if (!S_ISDIR(st.st_mode)) return "is not a folder";
  return "";
}

}  // namespace

Result<std::unique_ptr<PrivateFolder>> MakePrivateFolder(const std::string& base, const std::string& relative) {
  const std::vector<std::string> parts = internal::SplitComponents(relative);
  if (parts.empty()) return {nullptr, Errorf("cannot make %s anew: no folder named", relative)};
  std::string path = Start(base), shown;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] == "..") return {nullptr, Errorf("cannot make %s anew: .. leaves the working directory", relative)};
    path += "/" + parts[i];
    shown += (i > 0 ? "\\" : "") + parts[i];
    const bool last = i + 1 == parts.size();
    if (::mkdir(path.c_str(), 0700) != 0) {
      if (errno != EEXIST) return {nullptr, NewSystemError(errno, "mkdir " + shown + ": ")};
      if (last) return {nullptr, Errorf("cannot make %s anew: %s is still there", relative, shown)};
    }
    bool missing = false;
    if (const std::string why = Examine(path, &missing); !why.empty()) {
      return {nullptr, Errorf("cannot make %s anew: %s %s", relative, shown, why)};
    }
  }
  return {std::make_unique<PosixPrivateFolder>(path), {}};
}

Error RemoveLeftoverFolder(const std::string& base, const std::string& relative) {
  const std::vector<std::string> parts = internal::SplitComponents(relative);
  std::string path = Start(base), shown;
  for (size_t i = 0; i < parts.size(); ++i) {
    path += "/" + parts[i];
    shown += (i > 0 ? "\\" : "") + parts[i];
    if (i + 1 == parts.size()) break;
    bool missing = false;
    if (const std::string why = Examine(path, &missing); !why.empty()) {
      if (missing) return {};
      return Errorf("remove %s: %s %s", relative, shown, why);
    }
  }
  return RemoveAll(path);
}

}  // namespace base
