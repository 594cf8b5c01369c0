#pragma once
// The auto-reboot disabler: the update orchestrator's reboot task files
// "Reboot", "Reboot_AC" and "Reboot_Battery" are renamed to "<name>.BAK" and
// a directory takes each name, so the task cannot be written there again.

#include <memory>
#include <string>

#include "common/base/file_system.h"
#include "common/base/file_system_seam.h"
#include "common/runtime/logger/logger.h"
#include "src/interfaces/reboot_disabler.h"

namespace rebootdisabler {

inline constexpr char kRebootDisablerError[] = "REBOOT_DISABLER_ERROR";
inline constexpr char kArchitectureVariable[] = "PROCESSOR_ARCHITEW6432";

// Where the task files live: the Sysnative form reaches the real system
// folder from a 32-bit process on 64-bit Windows, where System32 would be
// redirected.
struct TaskFolders {
  std::string system32;
  std::string sysnative;
};

// The folders below the Windows folder the system reports ("C:\Windows" on
// the usual endpoint), never a fixed drive: on an endpoint whose Windows
// lives elsewhere, a user could make "C:\Windows" and steer the renames.
base::Result<TaskFolders> SystemTaskFolders();

class WindowsRebootDisabler final : public interfaces::RebootDisabler {
 public:
  WindowsRebootDisabler(std::shared_ptr<logger::Log> log, base::Result<TaskFolders> folders, base::EnvReader env,
                        std::shared_ptr<base::FileSystem> files)
      : log_(std::move(log)), folders_(std::move(folders)), env_(std::move(env)), files_(std::move(files)) {}

  void Disable(const std::string& transaction_id) override;

  // The folder chosen by "PROCESSOR_ARCHITEW6432".
  std::string TaskFolder() const;

 private:
  base::Error DisableForDesktops(const std::string& txid, const std::string& folder);
  base::Error DisableForLaptops(const std::string& txid, const std::string& folder);
  base::Error DisableTask(const std::string& txid, const std::string& path);
  base::Error RenameAndCreate(const std::string& path, const std::string& backup_path);
  struct Existence {
    bool exists = false;
    bool is_dir = false;
  };
  Existence IfFileExists(const std::string& txid, const std::string& path);

  std::shared_ptr<logger::Log> log_;
  base::Result<TaskFolders> folders_;
  base::EnvReader env_;
  std::shared_ptr<base::FileSystem> files_;
};

// A disabler writing to `log`, over the system's task folders, the
// environment `env` reads and `files`.
std::shared_ptr<WindowsRebootDisabler> NewRebootDisabler(std::shared_ptr<logger::Log> log, base::EnvReader env,
                                                         std::shared_ptr<base::FileSystem> files);

}  // namespace rebootdisabler
