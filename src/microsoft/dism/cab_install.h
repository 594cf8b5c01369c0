#pragma once
// Installs a downloaded .cab package with DISM, then removes the package file.
// The package is held from the start until it is deleted; DISM installs a
// copy read through that hold, in a work folder of the installation's own.

#include <memory>
#include <string>

#include "common/base/duration.h"
#include "common/base/file_system_seam.h"
#include "common/base/held_file.h"
#include "common/base/process_launcher.h"
#include "common/runtime/logger/logger.h"
#include "src/interfaces/installer.h"
#include "src/microsoft/dism/dism_output.h"
#include "src/microsoft/dism/install_options.h"
#include "src/microsoft/dism/work_folder.h"

namespace dism {

inline constexpr char kDismExecutor[] = "dism";
inline constexpr char kFileNotFound[] = "file not found on machine";
// What DISM's standard error becomes when its time limit has passed
// (ERROR_TIMEOUT).
inline constexpr char kTimeLimitPassed[] = "Exit code: 1460";

class CabInstall final : public interfaces::Installer {
 public:
  // The work folder is kCabWorkFolder below `options.work_dir`.
  explicit CabInstall(InstallOptions options);

  interfaces::InstallOutcome Run() override;

  // Runs DISM on `package_path` within the time limit and shapes its
  // outputs; an error only when DISM cannot be found.
  interfaces::InstallOutcome ExecDism(const std::string& package_path);

 private:
  base::Result<std::string> CopyPackage(base::HeldFile& held);
  void CleanUpExecutable(base::HeldFile& held);
  void RemoveWorkFolder();

  std::shared_ptr<logger::Log> logger_;
  std::string transaction_id_;
  std::string path_;
  base::Duration timeout_;
  std::string dism_executor_;
  std::shared_ptr<base::ProcessLauncher> launcher_;
  std::shared_ptr<base::FileSystem> files_;
  base::MessageLookup lookup_;
  WorkFolder work_folder_;
};

}  // namespace dism
