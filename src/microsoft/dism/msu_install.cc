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
                       std::string temp_folder)
    : logger(std::move(log)), transactionID(std::move(transaction_id)), path(std::move(package_path)),
      timeout(time_limit), expandExecutor(std::move(expand_executor)), launcher_(std::move(launcher)),
      lookup_(std::move(lookup)), tempFolder_(std::move(temp_folder)) {}

handler::InstallOutcome MsuInstall::Run(const std::string&) {
  base::TraceStep step("dism.MsuInstall.Run");
  logger->Debug(transactionID, "starting installation process for .msu file with path: %s", path);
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

  const char separator = base::NativePathStyle() == base::PathStyle::kWindows ? '\\' : '/';
  const std::string cab_path = tempFolder_ + separator + cabs.front();
  if (const base::Error stat_err = base::Stat(cab_path).error) {
    msuPostInstallCleanup(stat_err, kFileNotFound);
    return {"", kFileNotFound, stat_err};
  }
  logger->Info(transactionID, "starting installation process for .msu file with path: %s", path);
  CabInstall cab(logger, transactionID, cab_path, timeout, kDismExecutor, launcher_, lookup_);
  handler::InstallOutcome outcome = cab.ExecDism(cab_path);
  msuPostInstallCleanup(outcome.error, outcome.stderr_text);
  return outcome;
}

base::Result<std::vector<std::string>> MsuInstall::unpack() {
  logger->Debug(transactionID, "attempting to unpack .msu file");
  auto [program, look_err] = launcher_->LookPath(expandExecutor);
  if (look_err) return {{}, base::Errorf("failed to execute lookpath command: %w", look_err)};
  if (base::Error err = createTempFolder()) return {{}, err};

  // No time limit here: only DISM has one.
  auto [ran, run_err] = launcher_->Run(program, {"-f:*", path, tempFolder_}, std::nullopt);
  if (!run_err && ran.exit_code != 0) run_err = base::ExitStatusError(ran.exit_code);
  if (run_err) return {{}, base::Errorf("failed to expand msu file with path %s: %w", path, run_err)};
  return getFilenamesFromFolder();
}

base::Error MsuInstall::createTempFolder() {
  const base::Error stat_err = base::Stat(tempFolder_).error;
  if (!stat_err) return {};
  if (!base::IsNotExist(stat_err)) return stat_err;
  return base::MakeDirs(tempFolder_);
}

base::Result<std::vector<std::string>> MsuInstall::getFilenamesFromFolder() {
  auto [names, err] = base::ReadDirNames(tempFolder_);
  if (err) return {{}, base::Errorf("failed to open folder with extracted cab files: %w", err)};
  return {names, {}};
}

void MsuInstall::removeOnlyMSUFile() {
  logger->Info(transactionID, "start cleaning file: %s", path);
  if (path.empty()) return;
  if (const base::Error err = base::Remove(path)) {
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
  if (const base::Error err = base::RemoveAll(tempFolder_)) {
    logger->Error(transactionID, "MSU_INSTALL_ERROR", "failed to remove file: %s, error: %s", tempFolder_, err);
  }
}

}  // namespace dism
