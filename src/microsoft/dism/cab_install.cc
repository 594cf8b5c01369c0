#include "src/microsoft/dism/cab_install.h"

#include <chrono>
#include <vector>

#include "common/base/file_system.h"
#include "common/base/file_system_seam.h"
#include "common/base/format.h"
#include "common/base/held_file.h"
#include "common/base/step_trail.h"
#include "common/base/system_error.h"
#include "common/pluginUtils/os.h"

namespace dism {

CabInstall::CabInstall(InstallOptions options)
    : logger_(std::move(options.logger)), transaction_id_(std::move(options.transaction_id)),
      path_(std::move(options.package_path)), timeout_(options.time_limit),
      dism_executor_(std::move(options.executor)), launcher_(std::move(options.launcher)),
      files_(std::move(options.files)), lookup_(std::move(options.message_lookup)),
      work_folder_(files_, std::move(options.work_dir), kCabWorkFolder) {}

interfaces::InstallOutcome CabInstall::Run() {
  base::TraceStep step("dism.CabInstall.Run");
  logger_->Info(transaction_id_, "starting installation process for .cab file with path: %s", path_);
  // Held from here until it is deleted: what DISM installs is a copy of the
  // file that was here now, and the deletion takes nothing else. A package
  // that cannot be held is neither installed nor deleted.
  auto [held, hold_err] = files_->HoldFile(path_);
  if (hold_err && base::IsNotExist(hold_err)) return {"", kFileNotFound, {}};
  if (hold_err) return {"", "", RefusedPackage(path_, hold_err)};
  auto [copy, copy_err] = CopyPackage(*held);
  interfaces::InstallOutcome outcome = copy_err ? interfaces::InstallOutcome{"", "", copy_err} : ExecDism(copy);
  if (outcome.error || !outcome.stderr_text.empty()) {
    logger_->Error(transaction_id_, "DISM_INSTALL_ERROR", "failed to install patch, error: %s, stderr: %s",
                  outcome.error, outcome.stderr_text);
  }
  CleanUpExecutable(*held);
  RemoveWorkFolder();
  return outcome;
}

interfaces::InstallOutcome CabInstall::ExecDism(const std::string& package_path) {
  base::TraceStep step("dism.CabInstall.ExecDism");
  const auto deadline = base::DeadlineAfter(timeout_);
  auto [program, look_err] = launcher_->FindSystemProgram(dism_executor_);
  if (look_err) return {"", "", base::Errorf("failed to execute lookpath command: %w", look_err)};

  // A 32-bit DISM on 64-bit Windows cannot service the system; the 64-bit one
  // is reached only with the redirection off, on the thread that starts it.
  const base::ScopedWow64RedirectionOff redirection_off(pluginUtils::Is64BitOS());

  const std::vector<std::string> args = {"/online", "/add-package", "/packagepath:" + package_path, "/quiet",
                                         "/norestart"};
  base::Result<base::ProcessOutcome> run;
  // A limit that has already passed leaves DISM unstarted.
  if (std::chrono::steady_clock::now() < deadline) run = launcher_->Run(program, args, deadline);
  if (run.value.killed_at_deadline || std::chrono::steady_clock::now() >= deadline) {
    const DismOutputs shaped = FormatDismOutputs(run.value.stdout_text, kTimeLimitPassed, {}, std::nullopt, lookup_);
    LogDismCodes(*logger_, transaction_id_, shaped);
    return {shaped.stdout_text, shaped.stderr_text, {}};
  }
  base::Error run_error = run.error;
  std::optional<uint32_t> exit_code;
  if (!run_error) {
    exit_code = run.value.exit_code;
    if (run.value.exit_code != 0) run_error = base::ExitStatusError(run.value.exit_code);
  }
  const DismOutputs shaped =
      FormatDismOutputs(run.value.stdout_text, run.value.stderr_text, run_error, exit_code, lookup_);
  LogDismCodes(*logger_, transaction_id_, shaped);
  return {shaped.stdout_text, shaped.stderr_text, {}};
}

base::Result<std::string> CabInstall::CopyPackage(base::HeldFile& held) {
  RemoveWorkFolder();  // what an earlier installation left
  if (base::Error err = work_folder_.Make()) return {"", err};
  LogPlacement(*logger_, transaction_id_, work_folder_, "copying the package into");
  return CopyHeldPackage(held, path_, work_folder_);
}

void CabInstall::CleanUpExecutable(base::HeldFile& held) {
  logger_->Info(transaction_id_, "starting cleanup process for .cab file with path: %s", path_);
  if (const base::Error err = held.Remove()) {
    logger_->Error(transaction_id_, "CAB_INSTALL_ERROR", "failed to remove file: %s, error: %s", path_, err);
  }
}

void CabInstall::RemoveWorkFolder() {
  if (const base::Error err = work_folder_.Remove()) {
    logger_->Error(transaction_id_, "CAB_INSTALL_ERROR", "failed to remove file: %s, error: %s",
                  work_folder_.relative(), err);
  }
}

}  // namespace dism
