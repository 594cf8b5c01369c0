/*
 * Serves the feature-update route in steps that RouteHandler runs. ReadRequest decodes the task
 * input and then the mailbox metadata carried inside it. The work installs or finalizes through
 * the updater under the time limit, and either the work or the time-out builds an installation
 * result record. Success and failure of the update both reply with 200 and the record, sent to the
 * agent's feature-update path with persistence on; input that cannot be read becomes an error
 * reply instead. The metadata's FeatureUpdateFinalization flag picks the phase, and clock_ stamps
 * every record.
 */
#include "src/handler/feature_update.h"

#include "common/base/format.h"
#include "common/base/step_trail.h"
#include "common/runtime/logger/code_lines.h"
#include "src/handler/response_text.h"
#include "src/handler/task_input.h"
#include "src/handler/task_io.h"

namespace handler {
namespace {

constexpr char kFeatureUpdate[] = "feature update";
// The last field names the outer frame of the panic's trace; the TraceStep in HandleFeatureUpdate
// adds the inner one.
constexpr PanicLine kPanic{"OS_PATCHING_FEATURE_UPDATES_PANIC", "Panic occurred, Recovered: %v, Stack Trace: %s",
                           "handler.FeatureUpdate.Handle"};

struct Phase {
  const char* word;
  const char* success_status;
  const char* timeout_text;
};

// Picks the wording for each phase. With FeatureUpdateFinalization set, a success reads "Ended"
// and a time-out names finalization; otherwise a success reads "Success" and a time-out names
// installation.
Phase PhaseOf(const patching::OSPatchingMailboxMetadata& metadata) {
  if (metadata.FeatureUpdateFinalization) {
    return {"finalization", "Ended", "feature update finalization has exceeded timeout"};
  }
  return {"installation", "Success", "feature update installation has exceeded timeout"};
}

patching::OSInstallationResponseMessage NewRecord(const patching::OSPatchingMailboxMetadata& metadata,
                                                  const patching::OSInstallationInputMessage& message) {
  patching::OSInstallationResponseMessage record;
  // The execution id of the metadata, not of the input message.
  record.ExecutionID = metadata.ExecutionID.ToString();
  record.Metadata = message.Metadata;
  return record;
}

}  // namespace

RouteDeclaration<FeatureUpdateInput> FeatureUpdate::Declaration(std::shared_ptr<FeatureUpdate> self) {
  RouteDeclaration<FeatureUpdateInput> route;
  route.panic = kPanic;
  // The timeout header is handed in but not used for reading; the limit comes from time_handler_.
  route.read = [self](const std::string& txid, const TimeoutHeader&, const protocol::Request& r) {
    return self->ReadRequest(txid, r);
  };
  route.time_limit = self->time_handler_;
  route.work = [self](const std::string& txid, const FeatureUpdateInput& input) {
    return self->HandleFeatureUpdate(txid, input.metadata, input.message);
  };
  // Runs when the limit passes before the work returns. The work is not stopped: it later builds
  // and sends its own record as well.
  route.on_timeout = [self](const std::string& txid, const FeatureUpdateInput& input) {
    return self->HandleFeatureUpdateTimeout(txid, input.metadata, input.message);
  };
  return route;
}

std::variant<FeatureUpdateInput, protocol::RouteResult> FeatureUpdate::ReadRequest(const std::string& txid,
                                                                                  const protocol::Request& request) {
  logger_->Info(txid, "received request with path: %s", cfg_.PluginPath.FeatureUpdate);
  // Every failure as it came; an empty input fails as JSON.
  auto read = ReadTaskInput(request, patching::DecodeOSInstallationInputMessage);
  // Task input failures return before any metadata is read, so the updater is never called for
  // them.
  if (const auto* failure = std::get_if<TaskInputFailure>(&read)) return ErrorResponse(txid, failure->cause);
  FeatureUpdateInput input;
  input.message = std::get<0>(std::move(read)).record;
  // Metadata is a JSON string nested in the input message, so it is decoded in a second step. A
  // failure there also becomes an error reply.
  auto decoded = patching::DecodeOSPatchingMailboxMetadata(input.message.Metadata);
  if (decoded.error()) return ErrorResponse(txid, decoded.error());
  input.metadata = decoded.value();
  // The KB article id is logged as it stands, so metadata without one logs an empty value.
  logger_->Info(txid, "TaskInput for path:%v, executionID: %v, updateID:%v, KBArticleID:%v",
                cfg_.PluginPath.FeatureUpdate, input.metadata.ExecutionID.ToString(),
                input.metadata.UpdateID.ToString(), input.metadata.KBArticleID);
  return input;
}

protocol::RouteResult FeatureUpdate::HandleFeatureUpdate(const std::string& txid,
                                                         const patching::OSPatchingMailboxMetadata& metadata,
                                                         const patching::OSInstallationInputMessage& message) {
  // Stays open while the updater runs, so a throw from it carries this step in the panic's stack
  // trace, inside the route's own frame.
  base::TraceStep step("handler.FeatureUpdate.handleFeatureUpdate");
  const Phase phase = PhaseOf(metadata);
  const std::string update_id = metadata.UpdateID.ToString();
  logger_->Info(txid, "%s %s for patch with id %s has started", kFeatureUpdate, phase.word, update_id);
  // Only one of the two updater calls runs per request, chosen by the same flag as the phase.
  const base::Error err = metadata.FeatureUpdateFinalization ? updater_->Finalize(txid, metadata)
                                                             : updater_->Install(txid, metadata);
  patching::OSInstallationResponseMessage record = NewRecord(metadata, message);
  // An updater failure is not a route error. It is logged and reported as a Failed record whose
  // stderr holds the error text, still with status 200.
  if (err) {
    logger_->Error(txid, "FEATURE_UPDATE_ERROR", "%s %s for patch with id %s has failed: %s", kFeatureUpdate,
                   phase.word, update_id, err);
    logger::LogCodeLines(*logger_, logger::kError, txid, "FEATURE_UPDATE_ERROR", err.Text());
    record.Status = "Failed";
    record.Stderr = err.Text();
  } else {
    logger_->Info(txid, "%s %s for patch with id %s has finished successfully", kFeatureUpdate, phase.word,
                  update_id);
    record.Status = phase.success_status;
  }
  // Stamped after the updater returns, so the time is when the work ended.
  record.TimestampUTC = clock_();
  return MakeResponse(txid, record);
}

protocol::RouteResult FeatureUpdate::HandleFeatureUpdateTimeout(const std::string& txid,
                                                                const patching::OSPatchingMailboxMetadata& metadata,
                                                                const patching::OSInstallationInputMessage& message) {
  // Built by the same NewRecord as the work's record, so both carry the metadata's execution id
  // and the input's metadata string.
  patching::OSInstallationResponseMessage record = NewRecord(metadata, message);
  record.Status = "Failed";
  record.Stderr = PhaseOf(metadata).timeout_text;
  record.TimestampUTC = clock_();
  return MakeResponse(txid, record);
}

protocol::RouteResult FeatureUpdate::MakeResponse(const std::string& txid,
                                                  const patching::OSInstallationResponseMessage& record) {
  const std::string json = patching::Encode(record);
  logger_->Debug(txid, "send response for /featureUpdate: %s", json);
  // Status 200, the agent's feature-update path and persistence "true", for success, failure and
  // time-out alike.
  return CreateResponseBody(json, cfg_.AgentPath.FeatureUpdateInstall, "true", 200, txid);
}

protocol::RouteResult FeatureUpdate::ErrorResponse(const std::string& txid, const base::Error& err) {
  // ErrorReply sets the status and the /errors path; this step only adds a debug line with the
  // reply's text.
  protocol::RouteResult reply = ErrorReply(txid, err);
  logger_->Debug(txid, "error response: %s, error: %s", ResponseText(*reply.reply(), err.Text()), err);
  return reply;
}

protocol::HandleRoute NewFeatureUpdateRoute(const RouteContext& context) {
  const os::System& system = context.system;
  FeatureUpdateOptions options;
  options.cfg = context.cfg;
  options.logger = context.logger;
  options.updater = featureupdate::NewFeatureUpdater(context.logger, system.update_agent, system.launcher,
                                                     system.file_system, system.env);
  // Each route gets its own time controller on the configured FeatureUpdateTimeout.
  options.time_handler = NewTimeoutHandler(context.logger, context.cfg.FeatureUpdateTimeout);
  options.clock = system.clock;
  return RouteHandler(context.logger, std::make_shared<FeatureUpdate>(std::move(options)));
}

}  // namespace handler
