#pragma once
// The Windows feature update: installation through the update agent, after
// which Windows Setup leaves the update box program behind, and a later
// finalization that runs that program.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <string_view>

#include "common/base/duration.h"
#include "common/base/error.h"
#include "common/base/file_system.h"
#include "common/base/file_system_seam.h"
#include "common/runtime/logger/logger.h"
#include "model/patching/installation_message.h"
#include "src/microsoft/featureupdate/cmd_executor.h"
#include "src/microsoft/wua/windows_update_agent.h"

namespace featureupdate {

class FeatureUpdater {
 public:
  virtual ~FeatureUpdater() = default;
  virtual base::Error Finalize(const std::string& transaction_id, const patching::OSPatchingMailboxMetadata& metadata) = 0;
  virtual base::Error Install(const std::string& transaction_id, const patching::OSPatchingMailboxMetadata& metadata) = 0;
};

// Below the Windows folder the system reports (never a fixed drive, which a
// user could make on an endpoint whose Windows lives elsewhere).
inline constexpr char kSoftwareDistributionBelowWindows[] = "\\SoftwareDistribution\\Download";
// Relative to the system drive: Windows Setup's own folder.
inline constexpr char kWindlpStateXMLFilepath[] = "\\$WINDOWS.~BT\\Sources\\Panther\\windlp.state.xml";
inline constexpr char kWindowsUpdateBox[] = "WindowsUpdateBox.exe";
// 32 GiB.
inline constexpr int64_t kMinFreeSpace = int64_t{8} << 32;
inline constexpr base::Duration kWaitTimeout = std::chrono::seconds(10);

struct FeatureUpdaterOptions {
  std::shared_ptr<logger::Log> logger;
  // Installs the feature update.
  std::shared_ptr<wua::WindowsUpdateAgent> update_agent;
  // Runs PowerShell (the free disk space) and the update box.
  std::shared_ptr<CmdExecutor> cmd;
  std::shared_ptr<base::FileSystem> files;
  // The pause around the update box's start.
  base::Duration wait_timeout = kWaitTimeout;
  // Emptied before an installation; "" when the Windows folder is not known.
  std::string software_distribution_folder;
  // Windows Setup's state file, relative to the system drive.
  std::string windlp_state_xml_filepath = kWindlpStateXMLFilepath;
  // The process's environment, for "SystemDrive".
  base::EnvReader env;
};

class FeatureUpdaterImpl final : public FeatureUpdater {
 public:
  explicit FeatureUpdaterImpl(FeatureUpdaterOptions options);

  base::Error Finalize(const std::string& transaction_id, const patching::OSPatchingMailboxMetadata& metadata) override;
  base::Error Install(const std::string& transaction_id, const patching::OSPatchingMailboxMetadata& metadata) override;

 private:
  base::Result<std::string> SystemDrive() const;
  base::Error CheckDiskSpace(const std::string& drive);
  base::Error CleanSoftwareDistribution();
  void Pause() const;

  std::shared_ptr<logger::Log> logger_;
  std::shared_ptr<wua::WindowsUpdateAgent> wua_service_;
  std::shared_ptr<CmdExecutor> cmd_;
  std::shared_ptr<base::FileSystem> files_;
  base::Duration wait_timeout_;
  std::string software_distribution_folder_;  // "" when the Windows folder is not known
  std::string windlp_state_xml_filepath_;
  base::EnvReader env_;
};

// An updater on `launcher` and `files`, reading the system drive through
// `env`, with the production pause and paths.
std::shared_ptr<FeatureUpdaterImpl> NewFeatureUpdater(std::shared_ptr<logger::Log> logger,
                                                      std::shared_ptr<wua::WindowsUpdateAgent> wua_service,
                                                      std::shared_ptr<base::ProcessLauncher> launcher,
                                                      std::shared_ptr<base::FileSystem> files, base::EnvReader env);

// The PowerShell expression that reads the free bytes of `drive`.
std::string DiskSpaceQuery(const std::string& drive);

// Removes every path matching `pattern`, each with everything below it (a
// link is removed itself, never its target), in the order found; the first
// failure stops it.
base::Error RemoveGlob(base::FileSystem& files, const std::string& pattern);

// The folder of the update box named in the setup state file at
// drive + `state_file_path`: an absolute local path, in cleaned form.
base::Result<std::string> ReadWindowsUpdateBoxPath(base::FileSystem& files, const std::string& drive,
                                                   const std::string& state_file_path);
// The same from the bytes of a state file already read.
base::Result<std::string> WindowsUpdateBoxPathFromState(std::string bytes);

// Little-endian UTF-16 to UTF-8, one unit at a time: surrogates become
// U+FFFD, a byte-order mark stays. A last byte without a partner is dropped.
std::string DecodeUTF16(std::string_view bytes);

// The text between the first "<WimSourcePath>" and "</WimSourcePath>" pair
// on one line, at least one character; false when there is none.
bool FindWimSourcePath(std::string_view text, std::string* path);

// The folder part of a Windows path, in cleaned form, the volume kept.
std::string WindowsDir(std::string_view path);

}  // namespace featureupdate
