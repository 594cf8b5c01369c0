#include "src/microsoft/dism/msu_install.h"

#include "common/base/file_path.h"
#include "common/base/file_system_seam.h"
#include "common/base/format.h"
#include "common/base/status_macros.h"
#include "common/base/step_trail.h"
#include "common/base/system_error.h"
#include "src/microsoft/dism/cab_install.h"

namespace dism {

MsuInstall::MsuInstall(InstallOptions options)
    : logger_(std::move(options.logger)), transaction_id_(std::move(options.transaction_id)),
      path_(std::move(options.package_path)), timeout_(options.time_limit),
      expand_executor_(std::move(options.executor)), launcher_(std::move(options.launcher)),
      files_(std::move(options.files)), lookup_(std::move(options.message_lookup)),
      temp_folder_(files_, options.work_dir, kMsuTempFolder),
      package_folder_(files_, options.work_dir, kMsuPackageFolder) {}

interfaces::InstallOutcome MsuInstall::Run() {
  base::TraceStep step("dism.MsuInstall.Run");
  logger_->Debug(transaction_id_, "starting installation process for .msu file with path: %s", path_);
  // Held until it is deleted, so that expand reads a copy of the file that
  // was here now. A package that cannot be held is neither expanded nor
  // deleted.
  auto held = files_->HoldFile(path_);
  if (!held.ok() && base::IsNotExist(held.error())) return {"", kFileNotFound, {}};
  if (!held.ok()) return {"", "", RefusedPackage(path_, held.error())};
  package_ = std::move(held).value();
  RemoveTempFolder();

  auto names_result = Unpack();
  if (!names_result.ok()) {
    const base::Error& unpack_err = names_result.error();
    MsuPostInstallCleanup(unpack_err, "");
    return {"", "", unpack_err};
  }
  auto names = std::move(names_result).value();
  std::vector<std::string> cabs;
  for (const std::string& name : names) {
    if (name.find(kWsusScanCab) == std::string::npos && FileExtension(name) == ".cab") cabs.push_back(name);
  }
  for (const std::string& name : cabs) logger_->Info(transaction_id_, "filename for install: %s", name);
  if (cabs.size() != 1) {
    RemoveOnlyMSUFile();
    return {"", HandleInvalidCount(cabs.size()), {}};
  }

  const std::string cab_path = temp_folder_.PathOf(cabs.front());
  if (const base::Error stat_err = files_->Stat(cab_path).error()) {
    MsuPostInstallCleanup(stat_err, kFileNotFound);
    return {"", kFileNotFound, stat_err};
  }
  logger_->Info(transaction_id_, "starting installation process for .msu file with path: %s", path_);
  InstallOptions cab_options;
  cab_options.logger = logger_;
  cab_options.transaction_id = transaction_id_;
  cab_options.package_path = cab_path;
  cab_options.time_limit = timeout_;
  cab_options.executor = kDismExecutor;
  cab_options.launcher = launcher_;
  cab_options.files = files_;
  cab_options.message_lookup = lookup_;
  CabInstall cab(std::move(cab_options));
  interfaces::InstallOutcome outcome = cab.ExecDism(cab_path);
  MsuPostInstallCleanup(outcome.error, outcome.stderr_text);
  return outcome;
}

base::Result<std::vector<std::string>> MsuInstall::Unpack() {
  logger_->Debug(transaction_id_, "attempting to unpack .msu file");
  ASSIGN_OR_RETURN(auto program, launcher_->FindSystemProgram(expand_executor_),
                   base::Errorf("failed to execute lookpath command: %w", _));
  if (base::Error err = CreateTempFolder()) return err;
  ASSIGN_OR_RETURN(auto copy, CopyPackage());

  // No time limit here: only DISM has one.
  const base::Result<base::ProcessOutcome> ran =
      launcher_->Run(program, {"-f:*", copy, temp_folder_.Path()}, std::nullopt);
  RemoveFolder(package_folder_);  // read by expand only
  base::Error run_err = ran.error();
  if (ran.ok() && ran->exit_code != 0) run_err = base::ExitStatusError(ran->exit_code);
  if (run_err) return base::Errorf("failed to expand msu file with path %s: %w", path_, run_err);
  return GetFilenamesFromFolder();
}

base::Error MsuInstall::CreateTempFolder() {
  // Anew, private to the plugin, and on a path no link steers: what expand
  // writes there and DISM installs from there is what the package held.
  if (base::Error err = temp_folder_.Make()) return err;
  LogPlacement(*logger_, transaction_id_, temp_folder_, "unpacking into");
  return {};
}

base::Result<std::string> MsuInstall::CopyPackage() {
  // What an earlier installation left went with the temporary folder's.
  if (base::Error err = package_folder_.Make()) return err;
  LogPlacement(*logger_, transaction_id_, package_folder_, "copying the package into");
  return CopyHeldPackage(*package_, path_, package_folder_);
}

base::Result<std::vector<std::string>> MsuInstall::GetFilenamesFromFolder() {
  ASSIGN_OR_RETURN(auto names, files_->ReadDirNames(temp_folder_.Path()),
                   base::Errorf("failed to open folder with extracted cab files: %w", _));
  return names;
}

void MsuInstall::RemoveOnlyMSUFile() {
  logger_->Info(transaction_id_, "start cleaning file: %s", path_);
  if (path_.empty()) return;
  if (const base::Error err = package_->Remove()) {
    logger_->Error(transaction_id_, "MSU_INSTALL_ERROR", "failed to remove file: %s, error: %s", path_, err);
  }
}

void MsuInstall::MsuPostInstallCleanup(const base::Error& err, const std::string& stderr_text) {
  if (err || !stderr_text.empty()) {
    logger_->Error(transaction_id_, "DISM_INSTALL_ERROR", "failed to install patch, error: %s, stderr: %s", err,
                  stderr_text);
  }
  RemoveOnlyMSUFile();
  RemoveTempFolder();
}

std::string MsuInstall::HandleInvalidCount(size_t count) {
  if (count > 0) {
    // The folder stays until the next .msu installation clears it.
    logger_->Debug(transaction_id_, "len .cab files to install = %d", count);
    return kMoreThanOneCab;
  }
  RemoveTempFolder();
  return kNoCab;
}

void MsuInstall::RemoveTempFolder() {
  RemoveFolder(temp_folder_);
  // The copy goes once expand has read it; here with what an earlier
  // installation left, or when expand never ran.
  RemoveFolder(package_folder_);
}

void MsuInstall::RemoveFolder(WorkFolder& folder) {
  // This installation's own folder through the handle it holds; otherwise
  // whatever an earlier one left, never through a link.
  if (const base::Error err = folder.Remove()) {
    logger_->Error(transaction_id_, "MSU_INSTALL_ERROR", "failed to remove file: %s, error: %s", folder.relative(),
                  err);
  }
}

}  // namespace dism
