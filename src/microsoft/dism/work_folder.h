#pragma once
// The installers' work folders below the working directory, each made anew
// and private for one installation, and the package copy that DISM or
// expand reads from one of them: the bytes of the package as it was held
// and checked, whatever happens to the package's own path meanwhile.

#include <memory>
#include <string>

#include "common/base/error.h"
#include "common/base/file_system_seam.h"
#include "common/base/held_file.h"
#include "common/base/private_folder.h"
#include "common/runtime/logger/logger.h"

namespace dism {

// The .cab installer's copy of its package.
inline constexpr char kCabWorkFolder[] = "temp\\os-patches\\cab";
// The .msu installer's copy of its package, beside the folder it expands into.
inline constexpr char kMsuPackageFolder[] = "temp\\os-patches\\msu-package";

class WorkFolder {
 public:
  // `relative` below `work_dir`, "" for the working directory.
  WorkFolder(std::shared_ptr<base::FileSystem> files, std::string work_dir, std::string relative);

  const std::string& relative() const { return relative_; }
  // The folder's full path; only after a successful Make.
  const std::string& Path() const { return folder_->Path(); }
  // The full path of `name` in the folder; only after a successful Make.
  std::string PathOf(const std::string& name) const;

  // Makes the folder anew (private_folder.h); one already there is an error.
  base::Error Make();
  // Why the folder was made in the private place instead of below the
  // working directory; "" where it is there. Only after a successful Make.
  const std::string& ElsewhereBecause() const { return folder_->ElsewhereBecause(); }
  // This installation's folder through the handles it holds, else whatever
  // an earlier one left at the place, never through a link.
  base::Error Remove();

 private:
  std::shared_ptr<base::FileSystem> files_;
  std::string work_dir_;
  std::string relative_;
  std::unique_ptr<base::PrivateFolder> folder_;
};

// Logs at INFO "<doing> <folder> instead of <relative>: <why>" where the
// folder was made in the private place instead of below the working
// directory; nothing where it is there.
void LogPlacement(logger::Log& log, const std::string& transaction_id, const WorkFolder& folder,
                  const std::string& doing);

// The refusal of a package that cannot be held (other than a missing one):
// `refused filepath "<path>": <why>`.
base::Error RefusedPackage(const std::string& path, const base::Error& hold_error);

// Copies the held package into `folder` (made already) under the package's
// own file name; returns the copy's path.
base::Result<std::string> CopyHeldPackage(base::HeldFile& package, const std::string& package_path,
                                          const WorkFolder& folder);

}  // namespace dism
