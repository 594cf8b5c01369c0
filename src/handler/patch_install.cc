/*
 * Serves the install route in two stages. ReadRequest decodes the base64 task input into an
 * InstallInput with its time limit, or stops with an error reply. Install then decodes the
 * metadata inside it and runs the installation. Installer type "WUAPI" goes to the system's update
 * agent; "DISM" or an empty type goes to a DISM installer picked by the package's .cab or .msu
 * extension, after the path is checked. Every installation result, including refusals and metadata
 * that does not decode, leaves as a 200 reply built by FormResponseBodyFromOutputs and stamped
 * with the system clock at reply time.
 */
#include "src/handler/patch_install.h"

#include "common/base/format.h"
#include "common/base/status_macros.h"
#include "common/base/step_trail.h"
#include "common/base/system_error.h"
#include "common/runtime/logger/code_lines.h"
#include "src/handler/task_input.h"
#include "src/handler/task_io.h"
#include "src/microsoft/dism/cab_install.h"
#include "src/microsoft/dism/msu_install.h"
#include "src/microsoft/dism/package_path.h"

namespace handler {
namespace {

constexpr char kStatusSuccess[] = "Success";
constexpr char kStatusFailed[] = "Failed";
// Besides an empty standard error, only this exact text counts as success in
// FormResponseBodyFromOutputs.
constexpr char kPatchDoesntExist[] = "PATCH_DOESNT_EXIST";
constexpr char kInstallerWUA[] = "WUAPI";
constexpr char kInstallerDISM[] = "DISM";

// Refusal text for an installer type that is neither DISM nor empty, and for a package whose
// extension is neither .cab nor .msu; with an empty type it ends in "installerType: ".
base::Error NotImplemented(const std::string& path, const std::string& installer_type) {
  return base::Errorf("not implemented for this type of file, path: %s, installerType: %s", path, installer_type);
}

// The input record as the Debug line shows it: its fields in order.
std::string Describe(const patching::OSInstallationInputMessage& input) {
  return "{" + input.ExecutionID + " " + input.FilePath + " " + input.Metadata + "}";
}

// The reply's status, broker path and persist flag plus the given body text, for the Debug line of
// ErrorResponse.
std::string Describe(const protocol::Response& reply, const std::string& body) {
  return base::Sprintf("{Status:%d BrokerPath:%s PersistData:%s Body:%s}", reply.Status,
                       reply.Headers.GetKeyValue(protocol::kHeaderBrokerPath),
                       reply.Headers.GetKeyValue(protocol::kHeaderPersistData), body);
}

}  // namespace

PatchInstall::PatchInstall(config::OsPatchingPluginConfig cfg, std::shared_ptr<logger::Log> log, os::System system)
    : cfg_(std::move(cfg)), logger_(std::move(log)), system_(std::move(system)) {}

protocol::HandleRoute NewPatchInstallRoute(const RouteContext& context) {
  return RouteHandler(context.logger, std::make_shared<PatchInstall>(context.cfg, context.logger, context.system));
}

// Each lambda holds a copy of `self`, so the PatchInstall lives as long as the route that holds
// them. `read` yields either an InstallInput for `work` or an early reply. `panic` is the line
// logged under kInstallationPanic, with the label handler.PatchInstall.Handle, when handling
// throws.
RouteDeclaration<InstallInput> PatchInstall::Declaration(std::shared_ptr<PatchInstall> self) {
  static constexpr PanicLine kPanic{kInstallationPanic, "Panic occurred, Recovered: %v, Stack trace: %s",
                                    "handler.PatchInstall.Handle"};
  RouteDeclaration<InstallInput> route;
  route.panic = kPanic;
  route.read = [self](const std::string& txid, const TimeoutHeader& timeout, const protocol::Request& r) {
    return self->ReadRequest(txid, timeout, r);
  };
  route.work = [self](const std::string& txid, const InstallInput& input) { return self->Install(txid, input); };
  return route;
}

std::variant<InstallInput, protocol::RouteResult> PatchInstall::ReadRequest(const std::string& txid,
                                                                            const TimeoutHeader& timeout,
                                                                            const protocol::Request& request) {
  logger_->Info(txid, "received request with path: %s", cfg_.PluginPath.Install);
  base::TraceStep step("handler.PatchInstall.readRequest");
  logger_->Debug(txid, "start to read request");
  // The failure tells which step failed; the input text is logged for every failed step except
  // kFetch, where nothing was fetched.
  auto read = ReadTaskInput(request, patching::DecodeOSInstallationInputMessage);
  if (const auto* refused = std::get_if<TaskInputFailure>(&read)) {
    const TaskInputFailure& failure = *refused;
    // A request with no task input gets this fixed text rather than the failure's cause.
    if (failure.EmptyInput()) return ErrorResponse(txid, base::NewError("empty task input"));
    if (failure.step != TaskInputStep::kFetch) {
      logger_->Debug(txid, "taskInput of request encoded to Base64: %s", failure.input);
    }
    if (failure.step == TaskInputStep::kBase64) logger_->Debug(txid, "error decoding from Base64: %s", failure.cause);
    return ErrorResponse(txid, failure.cause);
  }
  // `input` is the base64 text as received and `record` the decoded message; the time limit is
  // resolved here, once per request.
  auto& [input, record] = std::get<0>(read);
  logger_->Debug(txid, "taskInput of request encoded to Base64: %s", input);
  logger_->Debug(txid, "taskInput of request encoded from Base64: %s", Describe(record));
  return InstallInput{std::move(record), GetTimeoutValue(timeout)};
}

protocol::RouteResult PatchInstall::Install(const std::string& txid, const InstallInput& install) {
  const patching::OSInstallationInputMessage& input = install.message;
  patching::OSPatchingMailboxMetadata metadata;
  // Metadata that does not decode still gets a 200 reply: its error text becomes the standard
  // error, so the status is Failed, and the raw metadata is echoed back.
  if (base::Error meta_err = patching::DecodeOSPatchingMailboxMetadataInto(input.Metadata, &metadata)) {
    logger_->Error(txid, kPatchInstallError, "error unmarshalling metadata: %v", meta_err);
    return MakeResponse(txid, FormResponseBodyFromOutputs(input, metadata, "", meta_err.Text(), system_.clock()));
  }
  logger_->Info(txid, "TaskInput for path:%v, executionID: %v, updateID:%v, KBArticleID:%v",
                cfg_.PluginPath.Install, metadata.ExecutionID.ToString(), metadata.UpdateID.ToString(),
                metadata.KBArticleID);
  // Failures of the update agent or of DISM come back in outcome.error, not as an exception.
  const interfaces::InstallOutcome outcome = ExecuteInstall(txid, input.FilePath, install.timeout, metadata);
  // On error the installer's own standard output and error are dropped; the error text alone
  // becomes the reply's standard error.
  if (outcome.error) {
    return MakeResponse(txid, FormResponseBodyFromOutputs(input, metadata, "", outcome.error.Text(), system_.clock()));
  }
  return MakeResponse(
      txid, FormResponseBodyFromOutputs(input, metadata, outcome.stdout_text, outcome.stderr_text, system_.clock()));
}

base::Duration PatchInstall::GetTimeoutValue(const TimeoutHeader& timeout) {
  // Unlike the time limit of the other routes, a value beyond the 32-bit
  // range is no limit, and nothing is logged about it.
  if (timeout.valid && timeout.seconds != 0) return std::chrono::seconds(timeout.seconds);
  return cfg_.InstallTimeout;
}

interfaces::InstallOutcome PatchInstall::ExecuteInstall(const std::string& txid, const std::string& file_path,
                                                        base::Duration timeout,
                                                        const patching::OSPatchingMailboxMetadata& metadata) {
  base::TraceStep step("handler.PatchInstall.executeInstall");
  // An exact, case-sensitive match. Any other type, including empty, goes on towards DISM, where
  // GetPatchInstaller refuses whatever is neither DISM nor empty.
  if (metadata.InstallerType == kInstallerWUA) return WuaInstall(txid, metadata);
  const std::string update_id = metadata.UpdateID.ToString();
  logger_->Info(txid, "dism installation for windows patch with id: %s has started", update_id);
  // A refused package becomes an outcome that carries only the refusal as its error, and the
  // refusal is not logged here.
  ASSIGN_OR_RETURN(auto installer, GetPatchInstaller(txid, file_path, timeout, metadata),
                   (interfaces::InstallOutcome{"", "", _}));
  interfaces::InstallOutcome outcome = installer->Run();
  if (outcome.error) {
    logger_->Error(txid, kPatchInstallError, "dism installation for windows patch with id %s has been failed: %s",
                  update_id, outcome.error);
    logger::LogCodeLines(*logger_, logger::kError, txid, kPatchInstallError, outcome.error.Text());
    return outcome;
  }
  logger_->Info(txid, "dism installation for windows patch with id %s has finished successfully", update_id);
  return outcome;
}

interfaces::InstallOutcome PatchInstall::WuaInstall(const std::string& txid, const patching::OSPatchingMailboxMetadata& metadata) {
  const std::string update_id = metadata.UpdateID.ToString();
  logger_->Info(txid, "wua installation for windows patch with id %s has started", update_id);
  // The agent receives the id in its canonical string form, so braces or upper case in the
  // metadata do not reach it.
  interfaces::InstallOutcome outcome = system_.update_agent->RunInstall(txid, update_id);
  if (outcome.error) {
    logger_->Error(txid, kPatchInstallError, "wua installation for windows patch with id %s has been failed: %s",
                  update_id, outcome.error);
    logger::LogCodeLines(*logger_, logger::kError, txid, kPatchInstallError, outcome.error.Text());
    return outcome;
  }
  logger_->Info(txid, "wua installation for windows patch with id %s has finished successfully", update_id);
  return {outcome.stdout_text, outcome.stderr_text, {}};
}

base::Result<std::unique_ptr<interfaces::Installer>> PatchInstall::GetPatchInstaller(
    const std::string& txid, const std::string& file_path, base::Duration timeout,
    const patching::OSPatchingMailboxMetadata& metadata) {
  // The type is checked before the path, so an unknown type is refused even for a file that does
  // not exist.
  if (metadata.InstallerType != kInstallerDISM && !metadata.InstallerType.empty()) {
    return NotImplemented(file_path, metadata.InstallerType);
  }
  if (base::Error err = CheckFilepath(file_path)) return err;
  // The comparison is case-sensitive: "KB.CAB" matches neither branch and is refused as not
  // implemented.
  const std::string extension = dism::FileExtension(file_path);
  if (extension == ".cab") {
    logger_->Debug(txid, "got new .cab file to install");
    // .cab packages run through kDismExecutor and .msu packages through kExpandExecutor; both
    // share the System's logger, launcher, file system and message table.
    return std::make_unique<dism::CabInstall>(InstallerOptions(txid, file_path, timeout, dism::kDismExecutor));
  }
  if (extension == ".msu") {
    logger_->Debug(txid, "got new .msu file to install");
    return std::make_unique<dism::MsuInstall>(InstallerOptions(txid, file_path, timeout, dism::kExpandExecutor));
  }
  return NotImplemented(file_path, metadata.InstallerType);
}

dism::InstallOptions PatchInstall::InstallerOptions(const std::string& txid, const std::string& file_path,
                                                    base::Duration timeout, const std::string& executor) const {
  dism::InstallOptions options;
  options.logger = logger_;
  options.transaction_id = txid;
  options.package_path = file_path;
  options.time_limit = timeout;
  options.executor = executor;
  options.launcher = system_.launcher;
  options.files = system_.file_system;
  options.message_lookup = system_.message_lookup;
  return options;
}

// Checks run cheapest first: emptiness, then the shape of the path in CheckPackagePath, and only
// then the file system, so a refused path is never looked up.
base::Error PatchInstall::CheckFilepath(const std::string& path) {
  if (path.empty()) return base::NewError("received empty filepath");
  // The file is handed to DISM and deleted afterwards, as SYSTEM.
  if (base::Error err = dism::CheckPackagePath(path)) return err;
  if (IsFileMissing(*system_.file_system, path)) return base::Errorf("file is not present for path: %s", path);
  return {};
}

// Only a not-exist error counts as missing; a Stat that fails for another reason lets the path
// through to the installer.
bool IsFileMissing(base::FileSystem& files, const std::string& path) {
  const base::Error err = files.Stat(path).error();
  return err && base::IsNotExist(err);
}

protocol::RouteResult PatchInstall::MakeResponse(const std::string& txid,
                                                 const patching::OSInstallationResponseMessage& message) {
  // Replies go to the agent's installation path with persist set to "true" and status 200,
  // whatever the installation's status.
  const std::string body = patching::Encode(message);
  logger_->Debug(txid, "send response for /install: %s", body);
  return CreateResponseBody(body, cfg_.AgentPath.Install, "true", 200, txid);
}

protocol::RouteResult PatchInstall::ErrorResponse(const std::string& txid, const base::Error& err) {
  // ErrorReply builds the error reply; this method only adds the Debug line about it.
  protocol::RouteResult reply = ErrorReply(txid, err);
  logger_->Debug("debug transaction", "create error response: %s. error: %s", Describe(*reply.reply(), err.Text()),
                 err);
  return reply;
}

patching::OSInstallationResponseMessage FormResponseBodyFromOutputs(
    const patching::OSInstallationInputMessage& input, const patching::OSPatchingMailboxMetadata& metadata,
    const std::string& stdout_text, const std::string& stderr_text, base::Time timestamp) {
  patching::OSInstallationResponseMessage message;
  message.ExecutionID = input.ExecutionID;
  // The status is decided on the unsplit text, so a WUA download error that later moves to
  // DownloadError still yields Failed. "PATCH_DOESNT_EXIST." with a trailing dot is Failed.
  message.Status = stderr_text.empty() || stderr_text == kPatchDoesntExist ? kStatusSuccess : kStatusFailed;
  message.Stdout = stdout_text;
  // Only WUAPI text is split; the same download-error text under DISM or an empty type stays whole
  // in Stderr.
  if (metadata.InstallerType == kInstallerWUA) {
    std::tie(message.DownloadError, message.Stderr) = wua::SplitInstallErrors(stderr_text);
  } else {
    message.Stderr = stderr_text;
  }
  message.Metadata = input.Metadata;
  message.TimestampUTC = timestamp;
  return message;
}

}  // namespace handler
