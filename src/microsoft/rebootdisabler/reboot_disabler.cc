/*
 * Disables the Windows Update Orchestrator reboot tasks. SystemTaskFolders resolves the task
 * folder under System32 and Sysnative once, when the disabler is built. Disable picks one of the
 * two by the architecture variable and handles the desktop task first, then the two laptop tasks.
 * Each existing task file is renamed to ".BAK", and a directory is made at its old path. Failures
 * are logged rather than returned, and the first failure stops the remaining steps.
 */
#include "src/microsoft/rebootdisabler/reboot_disabler.h"

#include <cctype>

#include "common/base/format.h"
#include "common/base/status_macros.h"
#include "common/base/system_error.h"
#include "common/base/system_paths.h"

namespace rebootdisabler {

base::Result<TaskFolders> SystemTaskFolders() {
  ASSIGN_OR_RETURN(auto windows, base::WindowsDirectory());
  constexpr char kBelow[] = "\\Tasks\\Microsoft\\Windows\\UpdateOrchestrator";
  // Both folders share the same part below the Windows directory and differ only in System32
  // versus Sysnative.
  return TaskFolders{windows + "\\System32" + kBelow, windows + "\\Sysnative" + kBelow};
}

std::string WindowsRebootDisabler::TaskFolder() const {
  std::string arch = env_(kArchitectureVariable).value_or("");
  // The variable is lower-cased, so "AMD64" and "amd64" both select Sysnative; an unset or
  // different value selects System32.
  for (char& c : arch) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // value() is read without checking, so the caller must have checked folders_.error() first, as
  // Disable does.
  return arch == "amd64" ? folders_.value().sysnative : folders_.value().system32;
}

void WindowsRebootDisabler::Disable(const std::string& transaction_id) {
  if (folders_.error()) {
    // Without the Windows folder there is nothing the tasks could be found by.
    log_->Error(transaction_id, kRebootDisablerError,
                "failed to disable auto-reboot for desktop windows endpoint, error: %s", folders_.error());
    return;
  }
  const std::string folder = TaskFolder();
  // When the desktop task fails, the laptop tasks are not attempted.
  if (base::Error err = DisableForDesktops(transaction_id, folder)) {
    log_->Error(transaction_id, kRebootDisablerError,
                "failed to disable auto-reboot for desktop windows endpoint, error: %s", err);
    return;
  }
  if (base::Error err = DisableForLaptops(transaction_id, folder)) {
    log_->Error(transaction_id, kRebootDisablerError,
                "failed to disable auto-reboot for laptop windows endpoint, error: %s", err);
    return;
  }
  log_->Info(transaction_id, "successfully disabled auto-reboot for windows endpoint");
}

base::Error WindowsRebootDisabler::DisableForDesktops(const std::string& txid, const std::string& folder) {
  return DisableTask(txid, folder + "\\Reboot");
}

base::Error WindowsRebootDisabler::DisableForLaptops(const std::string& txid, const std::string& folder) {
  // When Reboot_AC fails, Reboot_Battery is not attempted.
  if (base::Error err = DisableTask(txid, folder + "\\Reboot_AC")) return err;
  return DisableTask(txid, folder + "\\Reboot_Battery");
}

base::Error WindowsRebootDisabler::DisableTask(const std::string& txid, const std::string& path) {
  const Existence found = IfFileExists(txid, path);
  // A missing path, or one that is already a directory, counts as done. A second run therefore
  // changes nothing, because the path is a directory after the first run.
  if (!found.exists || found.is_dir) return {};
  return RenameAndCreate(path, path + ".BAK");
}

base::Error WindowsRebootDisabler::RenameAndCreate(const std::string& path, const std::string& backup_path) {
  // One-step replace: the task file or its backup exists at every moment.
  if (base::Error err = files_->Rename(path, backup_path)) {
    return base::Errorf("failed to rename file %s: %w", path, err);
  }
  // When MakeDir fails, the task file stays renamed to its backup and no directory is made in its
  // place.
  if (base::Error err = files_->MakeDir(path)) return base::Errorf("failed to mkdir %s: %w", path, err);
  return {};
}

WindowsRebootDisabler::Existence WindowsRebootDisabler::IfFileExists(const std::string& txid,
                                                                     const std::string& path) {
  const base::Result<base::FileInfo> info = files_->Stat(path);
  if (info.ok()) return {true, info->is_dir};
  const base::Error& err = info.error();
  // A missing file is expected and not logged; any other stat failure is logged and then treated
  // as absent.
  if (!base::IsNotExist(err)) {
    log_->Error(txid, kRebootDisablerError, "failed to get file stat, file: %s, error: %s", path, err);
  }
  return {};
}

std::shared_ptr<WindowsRebootDisabler> NewRebootDisabler(std::shared_ptr<logger::Log> log, base::EnvReader env,
                                                         std::shared_ptr<base::FileSystem> files) {
  // The folders, or the error from resolving them, are fixed here; Disable reports that error on
  // each call instead of retrying.
  return std::make_shared<WindowsRebootDisabler>(std::move(log), SystemTaskFolders(), std::move(env),
                                                 std::move(files));
}

}  // namespace rebootdisabler
