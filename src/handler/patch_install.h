#pragma once
// The install route: decodes the task input, installs one patch through the
// update agent or offline with DISM, and replies with one
// OSInstallationResponseMessage for the agent's installation results.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "common/base/duration.h"
#include "common/base/file_system_seam.h"
#include "common/base/time.h"
#include "common/plugin/protocol/route.h"
#include "common/runtime/logger/logger.h"
#include "model/patching/installation_message.h"
#include "src/config/config.h"
#include "src/interfaces/installer.h"
#include "src/microsoft/dism/install_options.h"
#include "src/handler/route.h"
#include "src/handler/route_context.h"
#include "src/handler/timeout.h"
#include "src/microsoft/wua/windows_update_agent.h"
#include "src/os/system.h"

namespace handler {

inline constexpr char kPatchInstallError[] = "PATCH_INSTALL_ERROR";
inline constexpr char kInstallationPanic[] = "OS_PATCHING_INSTALLATION_PANIC";

// What the install work needs from the request.
struct InstallInput {
  patching::OSInstallationInputMessage message;
  // The installers' time limit.
  base::Duration timeout{};
};

class PatchInstall {
 public:
  // Reaches Windows through `system` (its update agent, launcher, message
  // table, file system and clock).
  PatchInstall(config::OsPatchingPluginConfig cfg, std::shared_ptr<logger::Log> log, os::System system);

  // The route over `install`. Failures of the installation are reported
  // inside a 200 reply; only an unreadable task input or a reply that cannot
  // be encoded is an error.
  static RouteDeclaration<InstallInput> Declaration(std::shared_ptr<PatchInstall> install);

 private:
  std::variant<InstallInput, protocol::RouteResult> ReadRequest(const std::string& txid, const TimeoutHeader& timeout,
                                                                const protocol::Request& request);
  protocol::RouteResult Install(const std::string& txid, const InstallInput& install);
  base::Duration GetTimeoutValue(const TimeoutHeader& timeout);
  interfaces::InstallOutcome ExecuteInstall(const std::string& txid, const std::string& file_path,
                                            base::Duration timeout, const patching::OSPatchingMailboxMetadata& metadata);
  interfaces::InstallOutcome WuaInstall(const std::string& txid, const patching::OSPatchingMailboxMetadata& metadata);
  base::Result<std::unique_ptr<interfaces::Installer>> GetPatchInstaller(
      const std::string& txid, const std::string& file_path, base::Duration timeout,
      const patching::OSPatchingMailboxMetadata& metadata);
  // An installer's options for `file_path` run by `executor`, over the System.
  dism::InstallOptions InstallerOptions(const std::string& txid, const std::string& file_path, base::Duration timeout,
                                        const std::string& executor) const;
  base::Error CheckFilepath(const std::string& path);
  protocol::RouteResult MakeResponse(const std::string& txid, const patching::OSInstallationResponseMessage& message);
  protocol::RouteResult ErrorResponse(const std::string& txid, const base::Error& err);

  config::OsPatchingPluginConfig cfg_;
  std::shared_ptr<logger::Log> logger_;
  os::System system_;
};

// The route on the context's system.
protocol::HandleRoute NewPatchInstallRoute(const RouteContext& context);

// The reply record of one installation, stamped `timestamp`. "status" is
// decided on the standard error before the update agent's text is split.
patching::OSInstallationResponseMessage FormResponseBodyFromOutputs(
    const patching::OSInstallationInputMessage& input, const patching::OSPatchingMailboxMetadata& metadata,
    const std::string& stdout_text, const std::string& stderr_text, base::Time timestamp);

// True when `files` says that nothing is at `path`.
bool IsFileMissing(base::FileSystem& files, const std::string& path);

}  // namespace handler
