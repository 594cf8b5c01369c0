#include "src/microsoft/dism/cab_install.h"

#include <chrono>
#include <vector>

#include "common/base/file_system.h"
#include "common/base/file_system_seam.h"
#include "common/base/format.h"
#include "common/base/held_file.h"
#include "common/base/status_macros.h"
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
  auto held = files_->HoldFile(path_);
  if (!held.ok() && base::IsNotExist(held.error())) return {"", kFileNotFound, {}};
  if (!held.ok()) return {"", "", RefusedPackage(path_, held.error())};
  const base::Result<std::string> copy = CopyPackage(**held);
  interfaces::InstallOutcome outcome = copy.ok() ? ExecDism(*copy) : interfaces::InstallOutcome{"", "", copy.error()};
  if (outcome.error || !outcome.stderr_text.empty()) {
    logger_->Error(transaction_id_, "DISM_INSTALL_ERROR", "failed to install patch, error: %s, stderr: %s",
                  outcome.error, outcome.stderr_text);
  }
  CleanUpExecutable(**held);
  RemoveWorkFolder();
  return outcome;
}

interfaces::InstallOutcome CabInstall::ExecDism(const std::string& package_path) {
  base::TraceStep step("dism.CabInstall.ExecDism");
  const auto deadline = base::DeadlineAfter(timeout_);
  ASSIGN_OR_RETURN(const std::string program, launcher_->FindSystemProgram(dism_executor_),
                   (interfaces::InstallOutcome{"", "", base::Errorf("failed to execute lookpath command: %w", _)}));

  // A 32-bit DISM on 64-bit Windows cannot service the system; the 64-bit one
  // is reached only with the redirection off, on the thread that starts it.
  const base::ScopedWow64RedirectionOff redirection_off(pluginUtils::Is64BitOS());

  const std::vector<std::string> args = {"/online", "/add-package", "/packagepath:" + package_path, "/quiet",
                                         "/norestart"};
  // A limit that has already passed leaves DISM unstarted.
  base::Result<base::ProcessOutcome> run = base::ProcessOutcome{};
  if (std::chrono::steady_clock::now() < deadline) run = launcher_->Run(program, args, deadline);
  // A program that could not be started wrote nothing.
  const base::ProcessOutcome outcome = run.value_or(base::ProcessOutcome{});
  if (outcome.killed_at_deadline || std::chrono::steady_clock::now() >= deadline) {
    const DismOutputs shaped = FormatDismOutputs(outcome.stdout_text, kTimeLimitPassed, {}, std::nullopt, lookup_);
    LogDismCodes(*logger_, transaction_id_, shaped);
    return {shaped.stdout_text, shaped.stderr_text, {}};
  }
  base::Error run_error = run.error();
  std::optional<uint32_t> exit_code;
  if (!run_error) {
    exit_code = outcome.exit_code;
    if (outcome.exit_code != 0) run_error = base::ExitStatusError(outcome.exit_code);
  }
  const DismOutputs shaped = FormatDismOutputs(outcome.stdout_text, outcome.stderr_text, run_error, exit_code, lookup_);
  LogDismCodes(*logger_, transaction_id_, shaped);
  return {shaped.stdout_text, shaped.stderr_text, {}};
}

base::Result<std::string> CabInstall::CopyPackage(base::HeldFile& held) {
  RemoveWorkFolder();  // what an earlier installation left
  if (base::Error err = work_folder_.Make()) return err;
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
