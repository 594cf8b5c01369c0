// The Linux build's work folder, for the tests of the code that uses one: the
// same refusals (a link in the path, a folder that is still there) and the
// same choice of place, with owner-only permission bits standing for the
// access list and "no one else may write" for the protection rule.

#include "common/base/private_folder.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/base/file_system.h"
#include "common/base/format.h"
#include "common/base/private_folder_internal.h"
#include "common/base/system_error.h"

namespace base {
namespace {

class PosixPrivateFolder final : public PrivateFolder {
 public:
  PosixPrivateFolder(std::string path, std::string elsewhere_because)
      : path_(std::move(path)), elsewhere_because_(std::move(elsewhere_because)) {}
  const std::string& Path() const override { return path_; }
  const std::string& ElsewhereBecause() const override { return elsewhere_because_; }
  Error Remove() override { return RemoveAll(path_); }

 private:
  std::string path_;
  std::string elsewhere_because_;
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

// The protection rule in permission bits: owned by root or by us, and no
// one else may write. "" when it holds, else why not.
std::string Unprotected(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return path + " cannot be examined";
  if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
    return path + " is owned by " + std::to_string(st.st_uid) + ", not by the system";
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return path + " lets others change it (mode " + mode + ")";
  }
  return "";
}

// The system's temporary folder here.
std::string SystemTemp() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

Result<std::unique_ptr<PrivateFolder>> MakeInSystemTemp(std::string because) {
  const std::string temp = SystemTemp();
  const std::string failed = "cannot make a private work folder in " + temp + ": ";
  unsigned char bits[16];
  if (::getentropy(bits, sizeof bits) != 0) return NewSystemError(errno, failed);
  std::string name = "os-patches-";
  for (const unsigned char b : bits) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", b);
    name += hex;
  }
  const std::string path = temp + "/" + name;
  if (::mkdir(path.c_str(), 0700) != 0) return NewSystemError(errno, failed);
  return std::make_unique<PosixPrivateFolder>(path, std::move(because));
}

}  // namespace

Result<std::unique_ptr<PrivateFolder>> MakePrivateFolder(const std::string& base, const std::string& relative) {
  const std::vector<std::string> parts = internal::SplitComponents(relative);
  if (parts.empty()) return Errorf("cannot make %s anew: no folder named", relative);
  std::string path = Start(base), shown;
  if (std::string why = Unprotected(path); !why.empty()) return MakeInSystemTemp(why);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] == "..") return Errorf("cannot make %s anew: .. leaves the working directory", relative);
    path += "/" + parts[i];
    shown += (i > 0 ? "\\" : "") + parts[i];
    const bool last = i + 1 == parts.size();
    const bool made = ::mkdir(path.c_str(), 0700) == 0;
    if (!made) {
      if (errno != EEXIST) return NewSystemError(errno, "mkdir " + shown + ": ");
      if (last) return Errorf("cannot make %s anew: %s is still there", relative, shown);
    }
    bool missing = false;
    if (const std::string why = Examine(path, &missing); !why.empty()) {
      return Errorf("cannot make %s anew: %s %s", relative, shown, why);
    }
    if (!made) {
      if (std::string why = Unprotected(path); !why.empty()) return MakeInSystemTemp(why);
    }
  }
  return std::make_unique<PosixPrivateFolder>(path, "");
}

Error RemoveLeftoverFolder(const std::string& base, const std::string& relative) {
  const std::vector<std::string> parts = internal::SplitComponents(relative);
  std::string path = Start(base), shown;
  // Others may change the place: the work folder goes elsewhere.
  if (!Unprotected(path).empty()) return {};
  for (size_t i = 0; i < parts.size(); ++i) {
    path += "/" + parts[i];
    shown += (i > 0 ? "\\" : "") + parts[i];
    if (i + 1 == parts.size()) break;
    bool missing = false;
    if (const std::string why = Examine(path, &missing); !why.empty()) {
      if (missing) return {};
      return Errorf("remove %s: %s %s", relative, shown, why);
    }
    if (!Unprotected(path).empty()) return {};
  }
  return RemoveAll(path);
}

}  // namespace base
