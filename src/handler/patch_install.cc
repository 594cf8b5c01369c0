#include "src/handler/patch_install.h"

#include "common/base/file_system.h"
#include "common/base/format.h"
#include "common/base/step_trail.h"
#include "common/base/system_error.h"
#include "src/errors/error.h"
#include "src/handler/route.h"
#include "src/handler/task_input.h"
#include "src/handler/task_io.h"
#include "src/handler/timeout.h"
#include "src/microsoft/dism/cab_install.h"
#include "src/microsoft/dism/msu_install.h"
#include "src/microsoft/dism/package_path.h"
#include "src/microsoft/wua/service.h"

namespace handler {
namespace {

constexpr char kStatusSuccess[] = "Success";
constexpr char kStatusFailed[] = "Failed";
constexpr char kPatchDoesntExist[] = "PATCH_DOESNT_EXIST";
constexpr char kInstallerWUA[] = "WUAPI";
constexpr char kInstallerDISM[] = "DISM";

bool Contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

base::Error NotImplemented(const std::string& path, const std::string& installer_type) {
  return base::Errorf("not implemented for this type of file, path: %s, installerType: %s", path, installer_type);
}

// The input record as the Debug line shows it: its fields in order.
std::string Describe(const patching::OSInstallationInputMessage& input) {
  return "{" + input.ExecutionID + " " + input.FilePath + " " + input.Metadata + "}";
}

std::string Describe(const protocol::Response& reply, const std::string& body) {
  return base::Sprintf("{Status:%d BrokerPath:%s PersistData:%s Body:%s}", reply.Status,
                       reply.Headers.GetKeyValue(protocol::kHeaderBrokerPath),
                       reply.Headers.GetKeyValue(protocol::kHeaderPersistData), body);
}

}  // namespace

PatchInstallDeps SystemPatchInstallDeps() {
  PatchInstallDeps deps;
  deps.newService = [](std::shared_ptr<logger::Log> log) -> std::shared_ptr<wua::WindowsUpdateAgent> {
    return wua::NewService(std::move(log));
  };
  deps.launcher = base::SystemProcessLauncher();
  deps.lookup = dism::SystemMessage;
  return deps;
}

PatchInstall::PatchInstall(config::OsPatchingPluginConfig cfg, std::shared_ptr<logger::Log> log,
                           std::string plugin_home_dir, PatchInstallDeps deps)
    : cfg_(std::move(cfg)), logger_(std::move(log)), pluginHomeDir_(std::move(plugin_home_dir)),
      deps_(std::move(deps)) {}

std::shared_ptr<PatchInstall> NewPatchInstall(std::shared_ptr<logger::Log> logger,
                                              const config::OsPatchingPluginConfig& cfg,
                                              const std::string& plugin_home_dir) {
  return std::make_shared<PatchInstall>(cfg, std::move(logger), plugin_home_dir);
}

protocol::RouteResult PatchInstall::Handle(const protocol::Request& request) {
  static constexpr PanicLine kPanic{kInstallationPanic, "Panic occurred, Recovered: %v, Stack trace: %s",
                                    "handler.PatchInstall.Handle"};
  return RunRoute(*logger_, request, kPanic, [&](const std::string& txid) { return handle(txid, request); });
}

protocol::RouteResult PatchInstall::handle(const std::string& txid, const protocol::Request& request) {
  logger_->Info(txid, "received request with path: %s", cfg_.PluginPath.Install);
  patching::OSInstallationInputMessage input;
  if (base::Error err = readRequest(txid, request, input)) return errorResponse(txid, err);

  auto [metadata, meta_err] = patching::DecodeOSPatchingMailboxMetadata(input.Metadata);
  if (meta_err) {
    logger_->Error(txid, kPatchInstallError, "error unmarshalling metadata: %v", meta_err);
    return makeResponse(txid, formResponseBodyFromOutputs(input, metadata, "", meta_err.Text()));
  }
  logger_->Info(txid, "TaskInput for path:%v, executionID: %v, updateID:%v, KBArticleID:%v",
               cfg_.PluginPath.Install, metadata.ExecutionID.ToString(), metadata.UpdateID.ToString(),
               metadata.KBArticleID);
  const base::Duration timeout = getTimeoutValue(request);
  const InstallOutcome outcome = executeInstall(txid, input.FilePath, timeout, metadata);
  if (outcome.error) return makeResponse(txid, formResponseBodyFromOutputs(input, metadata, "", outcome.error.Text()));
  return makeResponse(txid, formResponseBodyFromOutputs(input, metadata, outcome.stdout_text, outcome.stderr_text));
}

base::Error PatchInstall::readRequest(const std::string& txid, const protocol::Request& request,
                                      patching::OSInstallationInputMessage& input) {
  base::TraceStep step("handler.PatchInstall.readRequest");
  logger_->Debug(txid, "start to read request");
  TaskInputSteps steps;
  steps.empty = [] { return base::Error(std::make_shared<errors::Error>("empty task input")); };
  steps.accepted = [&](const std::string& text) {
    logger_->Debug(txid, "taskInput of request encoded to Base64: %s", text);
  };
  steps.base64_error = [&](const base::Error& err) { logger_->Debug(txid, "error decoding from Base64: %s", err); };
  auto [message, err] = ReadTaskInput(request, patching::DecodeOSInstallationInputMessage, steps);
  if (err) return err;
  input = std::move(message);
  logger_->Debug(txid, "taskInput of request encoded from Base64: %s", Describe(input));
  return {};
}

base::Duration PatchInstall::getTimeoutValue(const protocol::Request& request) {
  bool ok = false;
  const int32_t seconds = ParseTimeoutSeconds(request.Headers.GetKeyValue(protocol::kHeaderExecutionTimeout), &ok);
  if (ok && seconds != 0) return std::chrono::seconds(seconds);
  return cfg_.InstallTimeout;
}

InstallOutcome PatchInstall::executeInstall(const std::string& txid, const std::string& file_path,
                                            base::Duration timeout,
                                            const patching::OSPatchingMailboxMetadata& metadata) {
  base::TraceStep step("handler.PatchInstall.executeInstall");
  if (metadata.InstallerType == kInstallerWUA) return wuaInstall(txid, metadata);
  const std::string update_id = metadata.UpdateID.ToString();
  logger_->Info(txid, "dism installation for windows patch with id: %s has started", update_id);
  auto [installer, err] = getPatchInstaller(txid, file_path, timeout, metadata);
  if (err) return {"", "", err};
  InstallOutcome outcome = installer->Run(txid);
  if (outcome.error) {
    logger_->Error(txid, kPatchInstallError, "dism installation for windows patch with id %s has been failed: %s",
                  update_id, outcome.error);
    return outcome;
  }
  logger_->Info(txid, "dism installation for windows patch with id %s has finished successfully", update_id);
  return outcome;
}

InstallOutcome PatchInstall::wuaInstall(const std::string& txid, const patching::OSPatchingMailboxMetadata& metadata) {
  const std::string update_id = metadata.UpdateID.ToString();
  logger_->Info(txid, "wua installation for windows patch with id %s has started", update_id);
  const std::shared_ptr<wua::WindowsUpdateAgent> service = deps_.newService(logger_);
  InstallOutcome outcome = service->RunInstall(txid, update_id);
  if (outcome.error) {
    logger_->Error(txid, kPatchInstallError, "wua installation for windows patch with id %s has been failed: %s",
                  update_id, outcome.error);
    return outcome;
  }
  logger_->Info(txid, "wua installation for windows patch with id %s has finished successfully", update_id);
  return {outcome.stdout_text, outcome.stderr_text, {}};
}

base::Result<std::unique_ptr<Installer>> PatchInstall::getPatchInstaller(
    const std::string& txid, const std::string& file_path, base::Duration timeout,
    const patching::OSPatchingMailboxMetadata& metadata) {
  if (metadata.InstallerType != kInstallerDISM && !metadata.InstallerType.empty()) {
    return {nullptr, NotImplemented(file_path, metadata.InstallerType)};
  }
  if (base::Error err = checkFilepath(file_path)) return {nullptr, err};
  const std::string extension = dism::FileExtension(file_path);
  if (extension == ".cab") {
    logger_->Debug(txid, "got new .cab file to install");
    return {std::make_unique<dism::CabInstall>(logger_, txid, file_path, timeout, dism::kDismExecutor,
                                               deps_.launcher, deps_.lookup),
            {}};
  }
  if (extension == ".msu") {
    logger_->Debug(txid, "got new .msu file to install");
    return {std::make_unique<dism::MsuInstall>(logger_, txid, file_path, timeout, dism::kExpandExecutor,
                                               deps_.launcher, deps_.lookup),
            {}};
  }
  return {nullptr, NotImplemented(file_path, metadata.InstallerType)};
}

base::Error PatchInstall::checkFilepath(const std::string& path) {
  if (path.empty()) return base::NewError("received empty filepath");
  // The file is handed to DISM and deleted afterwards, as SYSTEM.
  if (base::Error err = dism::CheckPackagePath(path)) return err;
  if (isFileMissing(path)) return base::Errorf("file is not present for path: %s", path);
  return {};
}

bool isFileMissing(const std::string& path) {
  const base::Error err = base::Stat(path).error;
  return err && base::IsNotExist(err);
}

protocol::RouteResult PatchInstall::makeResponse(const std::string& txid,
                                                 const patching::OSInstallationResponseMessage& message) {
  const std::string body = patching::Encode(message);
  logger_->Debug(txid, "send response for /install: %s", body);
  return {createResponseBody(body, cfg_.AgentPath.Install, "true", 200, txid), {}};
}

protocol::RouteResult PatchInstall::errorResponse(const std::string& txid, const base::Error& err) {
  protocol::Response reply = createResponseBody(err.Text(), "/errors", "true", 500, txid);
  logger_->Debug("debug transaction", "create error response: %s. error: %s", Describe(reply, err.Text()), err);
  return {std::move(reply), err};
}

patching::OSInstallationResponseMessage formResponseBodyFromOutputs(
    const patching::OSInstallationInputMessage& input, const patching::OSPatchingMailboxMetadata& metadata,
    const std::string& stdout_text, const std::string& stderr_text) {
  patching::OSInstallationResponseMessage message;
  message.ExecutionID = input.ExecutionID;
  message.Status = stderr_text.empty() || stderr_text == kPatchDoesntExist ? kStatusSuccess : kStatusFailed;
  message.Stdout = stdout_text;
  if (metadata.InstallerType == kInstallerWUA) {
    std::tie(message.DownloadError, message.Stderr) = parseWUAErrors(stderr_text);
  } else {
    message.Stderr = stderr_text;
  }
  message.Metadata = input.Metadata;
  message.TimestampUTC = base::Time::Now();
  return message;
}

std::pair<std::string, std::string> parseWUAErrors(const std::string& text) {
  const bool download = Contains(text, wua::kDownloadErrorCode);
  const bool install = Contains(text, wua::kInstallErrorCode);
  return {download ? text : "", install || !download ? text : ""};
}

}  // namespace handler
