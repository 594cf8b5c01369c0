/*
 * Wraps the local file system so a test can make chosen operations fail, or run a hook right after
 * a file is opened through OpenTrustedFile. Every operation first asks FailureFor with its name
 * and key path, and returns the set error without touching the disk; otherwise it forwards to
 * local_. The objects it hands out keep a shared_ptr back to this file system, so failures set
 * later still reach them. That back pointer is also why the file system must itself be owned by a
 * shared_ptr. mu_ guards every map.
 */
#include "tests/fakes/files/failing_file_system.h"

#include "common/base/status_macros.h"

namespace fakes {
namespace {

// A held file or private folder of the local file system whose removal the
// test may make fail.
class CheckedHeldFile final : public base::HeldFile {
 public:
  // The failure is looked up on each call, not when the file is held, so a Fail set after HoldFile
  // still applies to this object.
  CheckedHeldFile(std::shared_ptr<const FailingFileSystem> files, std::string path,
                  std::unique_ptr<base::HeldFile> held)
      : files_(std::move(files)), path_(std::move(path)), held_(std::move(held)) {}
  base::Error CopyTo(const std::string& destination) override {
    if (base::Error err = files_->FailureFor("HeldFile.CopyTo", path_)) return err;
    return held_->CopyTo(destination);
  }
  base::Error Remove() override {
    if (base::Error err = files_->FailureFor("HeldFile.Remove", path_)) return err;
    return held_->Remove();
  }

 private:
  std::shared_ptr<const FailingFileSystem> files_;
  std::string path_;
  std::unique_ptr<base::HeldFile> held_;
};

// Follows the same pattern as CheckedHeldFile, keyed by the relative name given to
// MakePrivateFolder; only Remove can be made to fail, and the accessors always forward.
class CheckedPrivateFolder final : public base::PrivateFolder {
 public:
  CheckedPrivateFolder(std::shared_ptr<const FailingFileSystem> files, std::string relative,
                       std::unique_ptr<base::PrivateFolder> folder)
      : files_(std::move(files)), relative_(std::move(relative)), folder_(std::move(folder)) {}
  const std::string& Path() const override { return folder_->Path(); }
  const std::string& ElsewhereBecause() const override { return folder_->ElsewhereBecause(); }
  base::Error Remove() override {
    if (base::Error err = files_->FailureFor("PrivateFolder.Remove", relative_)) return err;
    return folder_->Remove();
  }

 private:
  std::shared_ptr<const FailingFileSystem> files_;
  std::string relative_;
  std::unique_ptr<base::PrivateFolder> folder_;
};

}  // namespace

// A trusted file of the local file system, counted while it is held.
class HeldTrustedFile final : public base::TrustedFile {
 public:
  // Registers the path as held for as long as this object lives; the shared_ptr keeps the file
  // system alive until the destructor has unregistered it.
  HeldTrustedFile(std::shared_ptr<FailingFileSystem> files, std::string path, std::unique_ptr<base::TrustedFile> file)
      : files_(std::move(files)), path_(std::move(path)), file_(std::move(file)) {
    std::lock_guard<std::mutex> lock(files_->mu_);
    files_->held_trusted_.insert(path_);
  }
  ~HeldTrustedFile() override {
    std::lock_guard<std::mutex> lock(files_->mu_);
    // held_trusted_ is a multiset, so this removes one copy only: after opening "a" twice and
    // dropping one, HeldTrustedFiles still reports "a". The constructor's insert guarantees that
    // find succeeds here.
    files_->held_trusted_.erase(files_->held_trusted_.find(path_));
  }
  const std::string& Path() const override { return file_->Path(); }
  base::Result<std::string> ReadAll() override { return file_->ReadAll(); }

 private:
  std::shared_ptr<FailingFileSystem> files_;
  std::string path_;
  std::unique_ptr<base::TrustedFile> file_;
};

// A later call for the same path replaces the earlier change.
void FailingFileSystem::AfterTrustCheck(const std::string& path, std::function<void()> change) {
  std::lock_guard<std::mutex> lock(mu_);
  after_trust_check_[path] = std::move(change);
}

std::set<std::string> FailingFileSystem::HeldTrustedFiles() const {
  std::lock_guard<std::mutex> lock(mu_);
  return {held_trusted_.begin(), held_trusted_.end()};
}

void FailingFileSystem::Fail(const std::string& operation, const std::string& path, base::Error err) {
  std::lock_guard<std::mutex> lock(mu_);
  // Setting the same operation and path again replaces the error; since FailureFor reports a
  // default base::Error as no failure, setting one acts as clearing it.
  failures_[{operation, path}] = std::move(err);
}

// Returns a copy of the set error, or a default base::Error when none is set, which every caller
// treats as permission to go ahead.
base::Error FailingFileSystem::FailureFor(const std::string& operation, const std::string& path) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = failures_.find({operation, path});
  return it == failures_.end() ? base::Error() : it->second;
}

base::Result<base::FileInfo> FailingFileSystem::Stat(const std::string& path) {
  if (base::Error err = FailureFor("Stat", path)) return err;
  return local_->Stat(path);
}

// Only the source path is the key; a failure set on `to` has no effect here.
base::Error FailingFileSystem::Rename(const std::string& from, const std::string& to) {
  if (base::Error err = FailureFor("Rename", from)) return err;
  return local_->Rename(from, to);
}

base::Error FailingFileSystem::MakeDir(const std::string& path) {
  if (base::Error err = FailureFor("MakeDir", path)) return err;
  return local_->MakeDir(path);
}

base::Error FailingFileSystem::RemoveAll(const std::string& path) {
  if (base::Error err = FailureFor("RemoveAll", path)) return err;
  return local_->RemoveAll(path);
}

base::Result<std::vector<std::string>> FailingFileSystem::ReadDirNames(const std::string& path) {
  if (base::Error err = FailureFor("ReadDirNames", path)) return err;
  return local_->ReadDirNames(path);
}

std::vector<std::string> FailingFileSystem::Glob(const std::string& pattern) {
  // Glob reports no failures: one set for it makes it find nothing.
  if (FailureFor("Glob", pattern)) return {};
  return local_->Glob(pattern);
}

base::Result<std::string> FailingFileSystem::ReadFile(const std::string& path) {
  if (base::Error err = FailureFor("ReadFile", path)) return err;
  return local_->ReadFile(path);
}

base::Result<std::unique_ptr<base::HeldFile>> FailingFileSystem::HoldFile(const std::string& path) {
  if (base::Error err = FailureFor("HoldFile", path)) return err;
  ASSIGN_OR_RETURN(auto held, local_->HoldFile(path));
  return std::make_unique<CheckedHeldFile>(shared_from_this(), path, std::move(held));
}

base::Result<std::unique_ptr<base::PrivateFolder>> FailingFileSystem::MakePrivateFolder(const std::string& base_folder,
                                                                                       const std::string& relative) {
  // Keyed by `relative` only, so the same relative name under different base folders shares one
  // failure.
  if (base::Error err = FailureFor("MakePrivateFolder", relative)) return err;
  ASSIGN_OR_RETURN(auto folder, local_->MakePrivateFolder(base_folder, relative));
  return std::make_unique<CheckedPrivateFolder>(shared_from_this(), relative, std::move(folder));
}

base::Error FailingFileSystem::RemoveLeftoverFolder(const std::string& base_folder, const std::string& relative) {
  if (base::Error err = FailureFor("RemoveLeftoverFolder", relative)) return err;
  return local_->RemoveLeftoverFolder(base_folder, relative);
}

// Order matters: the injected failure, then the real open and its checks, then the test's change,
// then the wrapper. A failed open returns before the change runs.
base::Result<std::unique_ptr<base::TrustedFile>> FailingFileSystem::OpenTrustedFile(const std::string& path) {
  if (base::Error err = FailureFor("OpenTrustedFile", path)) return err;
  ASSIGN_OR_RETURN(auto file, local_->OpenTrustedFile(path));
  // Copied out under the lock and run after it is released, so the change may itself call Fail,
  // AfterTrustCheck or any other locking member without deadlocking on mu_.
  std::function<void()> change;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = after_trust_check_.find(path);
    if (it != after_trust_check_.end()) change = it->second;
  }
  if (change) change();
  // The path is registered as held only now, so a change that calls HeldTrustedFiles does not yet
  // see this file.
  return std::make_unique<HeldTrustedFile>(shared_from_this(), path, std::move(file));
}

}  // namespace fakes
