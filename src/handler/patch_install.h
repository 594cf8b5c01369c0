#pragma once
// The install route: decodes the task input, installs one patch through the
// update agent or offline with DISM, and replies with one
// OSInstallationResponseMessage for the agent's installation results.

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "common/base/duration.h"
#include "common/base/process_launcher.h"
#include "common/plugin/protocol/route.h"
#include "common/runtime/logger/logger.h"
#include "model/patching/installation_message.h"
#include "src/config/config.h"
#include "src/handler/installer.h"
#include "src/microsoft/dism/dism_output.h"
#include "src/microsoft/wua/windows_update_agent.h"

namespace handler {

inline constexpr char kPatchInstallError[] = "PATCH_INSTALL_ERROR";
inline constexpr char kInstallationPanic[] = "OS_PATCHING_INSTALLATION_PANIC";

// What the handler reaches Windows through; tests give substitutes.
struct PatchInstallDeps {
  // A fresh update-agent service per install.
  std::function<std::shared_ptr<wua::WindowsUpdateAgent>(std::shared_ptr<logger::Log>)> newService;
  std::shared_ptr<base::ProcessLauncher> launcher;
  dism::MessageLookup lookup;
};
// The production ones: wua::NewService, the system launcher and message table.
PatchInstallDeps SystemPatchInstallDeps();

class PatchInstall {
 public:
  PatchInstall(config::OsPatchingPluginConfig cfg, std::shared_ptr<logger::Log> log, std::string plugin_home_dir,
               PatchInstallDeps deps = SystemPatchInstallDeps());

  // Failures of the installation are reported inside a 200 reply; only an
  // unreadable task input or a reply that cannot be encoded is an error.
  protocol::RouteResult Handle(const protocol::Request& request);

 private:
  protocol::RouteResult handle(const std::string& txid, const protocol::Request& request);
  base::Error readRequest(const std::string& txid, const protocol::Request& request,
                          patching::OSInstallationInputMessage& input);
  base::Duration getTimeoutValue(const protocol::Request& request);
  InstallOutcome executeInstall(const std::string& txid, const std::string& file_path, base::Duration timeout,
                                const patching::OSPatchingMailboxMetadata& metadata);
  InstallOutcome wuaInstall(const std::string& txid, const patching::OSPatchingMailboxMetadata& metadata);
  base::Result<std::unique_ptr<Installer>> getPatchInstaller(const std::string& txid, const std::string& file_path,
                                                             base::Duration timeout,
                                                             const patching::OSPatchingMailboxMetadata& metadata);
  base::Error checkFilepath(const std::string& path);
  protocol::RouteResult makeResponse(const std::string& txid, const patching::OSInstallationResponseMessage& message);
  protocol::RouteResult errorResponse(const std::string& txid, const base::Error& err);

  config::OsPatchingPluginConfig cfg_;
  std::shared_ptr<logger::Log> logger_;
  std::string pluginHomeDir_;
  PatchInstallDeps deps_;
};

std::shared_ptr<PatchInstall> NewPatchInstall(std::shared_ptr<logger::Log> logger,
                                              const config::OsPatchingPluginConfig& cfg,
                                              const std::string& plugin_home_dir);

// The reply record of one installation. "status" is decided on the standard
// error before the update agent's text is split.
patching::OSInstallationResponseMessage formResponseBodyFromOutputs(
    const patching::OSInstallationInputMessage& input, const patching::OSPatchingMailboxMetadata& metadata,
    const std::string& stdout_text, const std::string& stderr_text);

// The update agent's error text split into (download error, standard error).
std::pair<std::string, std::string> parseWUAErrors(const std::string& text);

// True when the file system says that nothing is at `path`.
bool isFileMissing(const std::string& path);

}  // namespace handler
