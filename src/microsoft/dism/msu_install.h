#pragma once
// Installs a downloaded .msu package: expands it into a temporary folder,
// installs the one package .cab inside with DISM, then removes the package
// file and the folder. The package is held from the start until it is
// deleted; expand reads a copy read through that hold, in a work folder of
// its own beside the temporary one.

#include <memory>
#include <string>
#include <vector>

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

inline constexpr char kExpandExecutor[] = "expand";
// Relative to the working directory, shared by every .msu installation there.
inline constexpr char kMsuTempFolder[] = "temp\\os-patches\\msu";
// Extracted files whose names hold this are never installed.
inline constexpr char kWsusScanCab[] = "WSUSSCAN.cab";
inline constexpr char kMoreThanOneCab[] = "got more than 1 .cab file in .msu file, (except WSUSCAN)";
inline constexpr char kNoCab[] = "got no .cab files in .msu file, (except WSUSCAN)";

class MsuInstall final : public interfaces::Installer {
 public:
  // The temporary folder is kMsuTempFolder below `options.work_dir`.
  explicit MsuInstall(InstallOptions options);

  interfaces::InstallOutcome Run() override;

 private:
  base::Result<std::vector<std::string>> Unpack();
  base::Error CreateTempFolder();
  base::Result<std::string> CopyPackage();
  base::Result<std::vector<std::string>> GetFilenamesFromFolder();
  void RemoveOnlyMSUFile();
  void MsuPostInstallCleanup(const base::Error& err, const std::string& stderr_text);
  std::string HandleInvalidCount(size_t count);
  void RemoveTempFolder();
  void RemoveFolder(WorkFolder& folder);

  std::shared_ptr<logger::Log> logger_;
  std::string transaction_id_;
  std::string path_;
  base::Duration timeout_;
  std::string expand_executor_;
  std::shared_ptr<base::ProcessLauncher> launcher_;
  std::shared_ptr<base::FileSystem> files_;
  base::MessageLookup lookup_;
  // The package, held from the start.
  std::unique_ptr<base::HeldFile> package_;
  // Made anew for this installation (private_folder.h): the one expand
  // writes into, and the one holding the copy it reads.
  WorkFolder temp_folder_;
  WorkFolder package_folder_;
};

}  // namespace dism
