#include "src/handler/feature_update.h"

#include "common/base/format.h"
#include "common/base/step_trail.h"
#include "src/handler/response_text.h"
#include "src/handler/route.h"
#include "src/handler/task_input.h"
#include "src/handler/task_io.h"

namespace handler {
namespace {

constexpr char kFeatureUpdate[] = "feature update";
constexpr PanicLine kPanic{"OS_PATCHING_FEATURE_UPDATES_PANIC", "Panic occurred, Recovered: %v, Stack Trace: %s",
                           "handler.FeatureUpdate.Handle"};

struct Phase {
  const char* word;
  const char* success_status;
  const char* timeout_text;
};

Phase phaseOf(const patching::OSPatchingMailboxMetadata& metadata) {
  if (metadata.FeatureUpdateFinalization) {
    return {"finalization", "Ended", "feature update finalization has exceeded timeout"};
  }
  return {"installation", "Success", "feature update installation has exceeded timeout"};
}

patching::OSInstallationResponseMessage newRecord(const patching::OSPatchingMailboxMetadata& metadata,
                                                  const patching::OSInstallationInputMessage& message) {
  patching::OSInstallationResponseMessage record;
  // The execution id of the metadata, not of the input message.
  record.ExecutionID = metadata.ExecutionID.ToString();
  record.Metadata = message.Metadata;
  return record;
}

}  // namespace

protocol::RouteResult FeatureUpdate::Handle(const protocol::Request& request) {
  return RunRoute(*logger_, request, kPanic, [&](const std::string& txid) -> protocol::RouteResult {
    logger_->Info(txid, "received request with path: %s", cfg_.PluginPath.FeatureUpdate);
    patching::OSInstallationInputMessage message;
    if (base::Error err = readRequest(request, message)) return errorResponse(txid, err);
    auto decoded = patching::DecodeOSPatchingMailboxMetadata(message.Metadata);
    if (decoded.error) return errorResponse(txid, decoded.error);
    const patching::OSPatchingMailboxMetadata metadata = decoded.value;
    logger_->Info(txid, "TaskInput for path:%v, executionID: %v, updateID:%v, KBArticleID:%v",
                  cfg_.PluginPath.FeatureUpdate, metadata.ExecutionID.ToString(), metadata.UpdateID.ToString(),
                  metadata.KBArticleID);
    // The work may outlive this call after a time-out: it holds the handler.
    auto self = shared_from_this();
    auto work = Guarded(logger_, txid, kPanic,
                        [self, txid, metadata, message] { return self->handleFeatureUpdate(txid, metadata, message); });
    auto on_timeout = [self, txid, metadata, message](const protocol::Request&) {
      return self->handleFeatureUpdateTimeout(txid, metadata, message);
    };
    return timeHandler_->WithTimeout(request, work, on_timeout);
  });
}

base::Error FeatureUpdate::readRequest(const protocol::Request& request, patching::OSInstallationInputMessage& message) {
  // Every failure as it came; an empty input fails as JSON.
  auto [parsed, err] = ReadTaskInput(request, patching::DecodeOSInstallationInputMessage, {});
  if (err) return err;
  message = std::move(parsed);
  return {};
}

protocol::RouteResult FeatureUpdate::handleFeatureUpdate(const std::string& txid,
                                                         const patching::OSPatchingMailboxMetadata& metadata,
                                                         const patching::OSInstallationInputMessage& message) {
  base::TraceStep step("handler.FeatureUpdate.handleFeatureUpdate");
  const Phase phase = phaseOf(metadata);
  const std::string update_id = metadata.UpdateID.ToString();
  logger_->Info(txid, "%s %s for patch with id %s has started", kFeatureUpdate, phase.word, update_id);
  const base::Error err = metadata.FeatureUpdateFinalization ? updater_->Finalize(txid, metadata)
                                                             : updater_->Install(txid, metadata);
  patching::OSInstallationResponseMessage record = newRecord(metadata, message);
  if (err) {
    logger_->Error(txid, "FEATURE_UPDATE_ERROR", "%s %s for patch with id %s has failed: %s", kFeatureUpdate,
                   phase.word, update_id, err);
    record.Status = "Failed";
    record.Stderr = err.Text();
  } else {
    logger_->Info(txid, "%s %s for patch with id %s has finished successfully", kFeatureUpdate, phase.word,
                  update_id);
    record.Status = phase.success_status;
  }
  record.TimestampUTC = base::Time::Now();
  return makeResponse(txid, record);
}

protocol::RouteResult FeatureUpdate::handleFeatureUpdateTimeout(const std::string& txid,
                                                                const patching::OSPatchingMailboxMetadata& metadata,
                                                                const patching::OSInstallationInputMessage& message) {
  patching::OSInstallationResponseMessage record = newRecord(metadata, message);
  record.Status = "Failed";
  record.Stderr = phaseOf(metadata).timeout_text;
  record.TimestampUTC = base::Time::Now();
  return makeResponse(txid, record);
}

protocol::RouteResult FeatureUpdate::makeResponse(const std::string& txid,
                                                  const patching::OSInstallationResponseMessage& record) {
  const std::string json = patching::Encode(record);
  logger_->Debug(txid, "send response for /featureUpdate: %s", json);
  return {createResponseBody(json, cfg_.AgentPath.FeatureUpdateInstall, "true", 200, txid), {}};
}

protocol::RouteResult FeatureUpdate::errorResponse(const std::string& txid, const base::Error& err) {
  const std::string body = err.Text();
  protocol::Response response = createResponseBody(body, "/errors", "true", 500, txid);
  logger_->Debug(txid, "error response: %s, error: %s", responseText(response, body), err);
  return {response, err};
}

std::shared_ptr<FeatureUpdate> NewFeatureUpdate(const config::OsPatchingPluginConfig& cfg,
                                                std::shared_ptr<logger::Log> logger,
                                                std::shared_ptr<wua::WindowsUpdateAgent> wua_service) {
  auto updater = featureupdate::NewFeatureUpdater(logger, std::move(wua_service));
  auto time_handler = NewTimeoutHandler(logger, cfg.FeatureUpdateTimeout);
  return std::make_shared<FeatureUpdate>(cfg, std::move(logger), std::move(updater), std::move(time_handler));
}

}  // namespace handler
