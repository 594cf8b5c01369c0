#pragma once
// Installs a downloaded .cab package with DISM, then removes the package file.

#include <memory>
#include <string>

#include "common/base/duration.h"
#include "common/base/file_system_seam.h"
#include "common/base/held_file.h"
#include "common/base/process_launcher.h"
#include "common/runtime/logger/logger.h"
#include "src/interfaces/installer.h"
#include "src/microsoft/dism/dism_output.h"

namespace dism {

inline constexpr char kDismExecutor[] = "dism";
inline constexpr char kFileNotFound[] = "file not found on machine";
// What DISM's standard error becomes when its time limit has passed
// (ERROR_TIMEOUT).
inline constexpr char kTimeLimitPassed[] = "Exit code: 1460";

class CabInstall final : public interfaces::Installer {
 public:
  CabInstall(std::shared_ptr<logger::Log> logger, std::string transaction_id, std::string path,
             base::Duration timeout, std::string dism_executor, std::shared_ptr<base::ProcessLauncher> launcher,
             std::shared_ptr<base::FileSystem> files, MessageLookup lookup);

  interfaces::InstallOutcome Run(const std::string& arg) override;

  // Runs DISM on `package_path` within the time limit and shapes its
  // outputs; an error only when DISM cannot be found.
  interfaces::InstallOutcome ExecDism(const std::string& package_path);

 private:
  void CleanUpExecutable(base::HeldFile* held);

  std::shared_ptr<logger::Log> logger_;
  std::string transaction_id_;
  std::string path_;
  base::Duration timeout_;
  std::string dism_executor_;
  std::shared_ptr<base::ProcessLauncher> launcher_;
  std::shared_ptr<base::FileSystem> files_;
  MessageLookup lookup_;
};

}  // namespace dism
