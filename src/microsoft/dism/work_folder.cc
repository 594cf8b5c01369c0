/*
 * Makes and removes one installation's private work folder and copies a held package into it. A
 * WorkFolder keeps the file system, the working directory and the relative place. Make asks the
 * file system for a private folder and keeps it; Path, PathOf and ElsewhereBecause all read
 * through that kept folder, so each needs a successful Make first. Remove goes through the kept
 * folder when there is one, and otherwise asks the file system to clear a leftover at the same
 * place.
 */
#include "src/microsoft/dism/work_folder.h"

#include "common/base/file_path.h"
#include "common/base/format.h"
#include "common/base/status_macros.h"

namespace dism {
namespace {

// This is the native style's separator, which PathOf puts between the folder and the name.
char Separator() { return base::NativePathStyle() == base::PathStyle::kWindows ? '\\' : '/'; }

std::string FileName(const std::string& path) {
  // On Windows either slash ends the folder part; elsewhere only '/'. "C:\\os-patches\\kb.cab"
  // gives "kb.cab", and a path ending in a separator gives "".
  const size_t cut = path.find_last_of(base::NativePathStyle() == base::PathStyle::kWindows ? "\\/" : "/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

WorkFolder::WorkFolder(std::shared_ptr<base::FileSystem> files, std::string work_dir, std::string relative)
    : files_(std::move(files)), work_dir_(std::move(work_dir)), relative_(std::move(relative)) {}

std::string WorkFolder::PathOf(const std::string& name) const { return Path() + Separator() + name; }

base::Error WorkFolder::Make() {
  // On failure folder_ is left unset, so a later Remove takes the leftover branch.
  ASSIGN_OR_RETURN(auto folder, files_->MakePrivateFolder(work_dir_, relative_));
  folder_ = std::move(folder);
  return {};
}

base::Error WorkFolder::Remove() {
  // With no folder of its own, the file system clears whatever lies at work_dir_ plus relative_.
  return folder_ ? folder_->Remove() : files_->RemoveLeftoverFolder(work_dir_, relative_);
}

void LogPlacement(logger::Log& log, const std::string& transaction_id, const WorkFolder& folder,
                  const std::string& doing) {
  const std::string& why = folder.ElsewhereBecause();
  // An empty reason means the folder is below the working directory, and nothing is logged.
  if (why.empty()) return;
  log.Info(transaction_id, "%s %s instead of %s: %s", doing, folder.Path(), folder.relative(), why);
}

base::Error RefusedPackage(const std::string& path, const base::Error& hold_error) {
  // %w keeps hold_error inside the result, so callers can still match it.
  return base::Errorf("refused filepath %q: %w", path, hold_error);
}

base::Result<std::string> CopyHeldPackage(base::HeldFile& package, const std::string& package_path,
                                          const WorkFolder& folder) {
  const std::string copy = folder.PathOf(FileName(package_path));
  if (base::Error err = package.CopyTo(copy)) {
    // The message names the folder by its relative place, not its full path.
    return base::Errorf("cannot copy %s into %s: %w", package_path, folder.relative(), err);
  }
  return copy;
}

}  // namespace dism
