#pragma once
// The local file system, except where a test makes an operation fail: for
// the tests of what code does when the file system refuses it something the
// real one, in a temporary folder, would not.
//
//   auto files = std::make_shared<fakes::FailingFileSystem>();
//   files->Fail("HeldFile.Remove", path, base::NewSystemError(5, "delete " + path + ": "));
//
// It can also change the disk right after a trust check has passed, as a
// user racing the plugin would:
//
//   files->AfterTrustCheck(path, [&] { fs::rename(planted, path); });

#include <functional>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/base/file_system_seam.h"

namespace fakes {

class FailingFileSystem final : public base::FileSystem, public std::enable_shared_from_this<FailingFileSystem> {
 public:
  // From now on `operation` on `path` fails with `err` and does nothing.
  // Operations are named as the methods ("Stat", "RemoveAll", ...), and
  // "HeldFile.CopyTo", "HeldFile.Remove" and "PrivateFolder.Remove" for the
  // objects they give (the path of HeldFile.CopyTo is the held file's);
  // the path of MakePrivateFolder and RemoveLeftoverFolder is `relative`.
  void Fail(const std::string& operation, const std::string& path, base::Error err);
  // From now on `change` runs each time OpenTrustedFile of `path` has
  // returned a file, before the caller gets it.
  void AfterTrustCheck(const std::string& path, std::function<void()> change);
  // The paths (as asked) of the trusted files given out and not yet let go.
  std::set<std::string> HeldTrustedFiles() const;

  base::Result<base::FileInfo> Stat(const std::string& path) override;
  base::Error Rename(const std::string& from, const std::string& to) override;
  base::Error MakeDir(const std::string& path) override;
  base::Error RemoveAll(const std::string& path) override;
  base::Result<std::vector<std::string>> ReadDirNames(const std::string& path) override;
  std::vector<std::string> Glob(const std::string& pattern) override;
  base::Result<std::string> ReadFile(const std::string& path) override;
  base::Result<std::unique_ptr<base::HeldFile>> HoldFile(const std::string& path) override;
  base::Result<std::unique_ptr<base::PrivateFolder>> MakePrivateFolder(const std::string& base_folder,
                                                                       const std::string& relative) override;
  base::Error RemoveLeftoverFolder(const std::string& base_folder, const std::string& relative) override;
  base::Result<std::unique_ptr<base::TrustedFile>> OpenTrustedFile(const std::string& path) override;

  // The failure set for `operation` on `path`, if any.
  base::Error FailureFor(const std::string& operation, const std::string& path) const;

 private:
  std::shared_ptr<base::FileSystem> local_ = base::LocalFileSystem();
  mutable std::mutex mu_;
  std::map<std::pair<std::string, std::string>, base::Error> failures_;
  std::map<std::string, std::function<void()>> after_trust_check_;
  std::multiset<std::string> held_trusted_;

  friend class HeldTrustedFile;
};

}  // namespace fakes
