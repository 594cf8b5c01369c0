#include "src/microsoft/dism/msu_install.h"

#include "common/base/file_path.h"
#include "common/base/file_system.h"
#include "common/base/format.h"
#include "common/base/step_trail.h"
#include "common/base/system_error.h"
#include "src/microsoft/dism/cab_install.h"

namespace dism {

MsuInstall::MsuInstall(std::shared_ptr<logger::Log> log, std::string transaction_id, std::string package_path,
                       base::Duration time_limit, std::string expand_executor,
                       std::shared_ptr<base::ProcessLauncher> launcher, MessageLookup lookup,
                       std::string work_dir)
    : logger(std::move(log)), transactionID(std::move(transaction_id)), path(std::move(package_path)),
      timeout(time_limit), expandExecutor(std::move(expand_executor)), launcher_(std::move(launcher)),
      lookup_(std::move(lookup)), workDir_(std::move(work_dir)) {}

interfaces::InstallOutcome MsuInstall::Run(const std::string&) {
  base::TraceStep step("dism.MsuInstall.Run");
  logger->Debug(transactionID, "starting installation process for .msu file with path: %s", path);
  // Held until it is deleted, so that expand reads the file that was here.
  package_ = base::HoldFile(path).value;
  removeTempFolder();

  auto [names, unpack_err] = unpack();
  if (unpack_err) {
    msuPostInstallCleanup(unpack_err, "");
    return {"", "", unpack_err};
  }
  std::vector<std::string> cabs;
  for (const std::string& name : names) {
    if (name.find(kWsusScanCab) == std::string::npos && FileExtension(name) == ".cab") cabs.push_back(name);
  }
  for (const std::string& name : cabs) logger->Info(transactionID, "filename for install: %s", name);
  if (cabs.size() != 1) {
    removeOnlyMSUFile();
    return {"", handleInvalidCount(cabs.size()), {}};
  }

  const std::string cab_path = extractedPath(cabs.front());
  if (const base::Error stat_err = base::Stat(cab_path).error) {
    msuPostInstallCleanup(stat_err, kFileNotFound);
    return {"", kFileNotFound, stat_err};
  }
  logger->Info(transactionID, "starting installation process for .msu file with path: %s", path);
  CabInstall cab(logger, transactionID, cab_path, timeout, kDismExecutor, launcher_, lookup_);
  interfaces::InstallOutcome outcome = cab.ExecDism(cab_path);
  msuPostInstallCleanup(outcome.error, outcome.stderr_text);
  return outcome;
}

base::Result<std::vector<std::string>> MsuInstall::unpack() {
  logger->Debug(transactionID, "attempting to unpack .msu file");
  auto [program, look_err] = launcher_->FindSystemProgram(expandExecutor);
  if (look_err) return {{}, base::Errorf("failed to execute lookpath command: %w", look_err)};
  if (base::Error err = createTempFolder()) return {{}, err};

  // No time limit here: only DISM has one.
  auto [ran, run_err] = launcher_->Run(program, {"-f:*", path, tempFolder_->Path()}, std::nullopt);
  if (!run_err && ran.exit_code != 0) run_err = base::ExitStatusError(ran.exit_code);
  if (run_err) return {{}, base::Errorf("failed to expand msu file with path %s: %w", path, run_err)};
  return getFilenamesFromFolder();
}

base::Error MsuInstall::createTempFolder() {
  // Anew, private to the plugin, and on a path no link steers: what expand
  // writes there and DISM installs from there is what the package held.
  auto [folder, err] = base::MakePrivateFolder(workDir_, kMsuTempFolder);
  if (err) return err;
  tempFolder_ = std::move(folder);
  return {};
}

std::string MsuInstall::extractedPath(const std::string& name) const {
  const char separator = base::NativePathStyle() == base::PathStyle::kWindows ? '\\' : '/';
  return tempFolder_->Path() + separator + name;
}

base::Result<std::vector<std::string>> MsuInstall::getFilenamesFromFolder() {
  auto [names, err] = base::ReadDirNames(tempFolder_->Path());
  if (err) return {{}, base::Errorf("failed to open folder with extracted cab files: %w", err)};
  return {names, {}};
}

void MsuInstall::removeOnlyMSUFile() {
  logger->Info(transactionID, "start cleaning file: %s", path);
  if (path.empty()) return;
  // A file that could not be held goes by its name.
  if (const base::Error err = package_ ? package_->Remove() : base::Remove(path)) {
    logger->Error(transactionID, "MSU_INSTALL_ERROR", "failed to remove file: %s, error: %s", path, err);
  }
}

void MsuInstall::msuPostInstallCleanup(const base::Error& err, const std::string& stderr_text) {
  if (err || !stderr_text.empty()) {
    logger->Error(transactionID, "DISM_INSTALL_ERROR", "failed to install patch, error: %s, stderr: %s", err,
                  stderr_text);
  }
  removeOnlyMSUFile();
  removeTempFolder();
}

std::string MsuInstall::handleInvalidCount(size_t count) {
  if (count > 0) {
    // The folder stays until the next .msu installation clears it.
    logger->Debug(transactionID, "len .cab files to install = %d", count);
    return kMoreThanOneCab;
  }
  removeTempFolder();
  return kNoCab;
}

void MsuInstall::removeTempFolder() {
  // This installation's own folder through the handle it holds; otherwise
  // whatever an earlier one left, never through a link.
  const base::Error err =
      tempFolder_ ? tempFolder_->Remove() : base::RemoveLeftoverFolder(workDir_, kMsuTempFolder);
  if (err) logger->Error(transactionID, "MSU_INSTALL_ERROR", "failed to remove file: %s, error: %s", kMsuTempFolder, err);
}

}  // namespace dism
