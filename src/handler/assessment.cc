#include "src/handler/assessment.h"

#include <chrono>

#include "common/base/format.h"
#include "common/base/step_trail.h"
#include "src/errors/error.h"
#include "src/handler/route.h"
#include "src/handler/task_io.h"
#include "src/handler/timeout_response.h"
#include "src/microsoft/rebootpending/rebootpending.h"

namespace handler {
namespace {

constexpr char kPersistData[] = "true";
constexpr protocol::ResponseStatus kStatusOK = 200;
constexpr char kSignalKilled[] = "signal: killed";
constexpr PanicLine kPanic{kAssessmentPanic, "Panic occurred, Recovered: %v, Stack Trace:%s",
                           "handler.Assessment.Handle"};


}  // namespace

std::shared_ptr<Assessment> NewAssessment(const config::OsPatchingPluginConfig& cfg,
                                          std::shared_ptr<logger::Log> log,
                                          std::shared_ptr<wua::WindowsUpdateAgent> wua_service,
                                          std::shared_ptr<RebootDisabler> reboot_disabler,
                                          const std::string& plugin_home_dir,
                                          std::shared_ptr<base::Registry> registry) {
  return std::make_shared<Assessment>(NewTimeoutHandler(log, cfg.AssessmentTimeout), cfg, log, std::move(wua_service),
                                      std::move(reboot_disabler), plugin_home_dir, std::move(registry));
}

protocol::RouteResult Assessment::Handle(const protocol::Request& request) {
  return RunRoute(*logger_, request, kPanic, [&](const std::string& txid) {
    // The work may outlive this call after a time-out; it keeps the handler alive.
    std::shared_ptr<Assessment> self = shared_from_this();
    return timeHandler_->WithTimeout(request, Guarded(logger_, txid, kPanic, [self, txid] {
                                      self->logger_->Info(txid, "received request with path %s",
                                                         self->cfg_.PluginPath.Assessment);
                                      return self->handleAssessment(txid);
                                    }),
                                    [self](const protocol::Request& r) { return self->handleAssessmentTimeout(r); });
  });
}

protocol::RouteResult Assessment::handleAssessment(const std::string& txid) {
  base::TraceStep step("handler.Assessment.handleAssessment");
  // The disabler runs after the reply is built, on every way out; a failure
  // of the work passes on after it.
  protocol::RouteResult result;
  try {
    result = assess(txid);
  } catch (...) {
    disableReboots(txid);
    throw;
  }
  disableReboots(txid);
  return result;
}

protocol::RouteResult Assessment::assess(const std::string& txid) {
  const auto start = std::chrono::steady_clock::now();
  patching::AssessmentMessage message = getAssessmentResponse(txid);
  if (!message.ExecutionContext.ExecutionError.empty()) {
    logger_->Error(txid, kAssessmentError, "failed to execute assessment: %v", message.ExecutionContext.ExecutionError);
  } else {
    logger_->Info(txid, "successfully got assessment result: installed patches: %d, missing patches: %d",
                 message.InstalledPatches ? message.InstalledPatches->size() : 0,
                 message.MissingPatches ? message.MissingPatches->size() : 0);
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
  message.ExecutionContext.DurationMillis = elapsed.count() / 1000000;
  return makeResponse(message, txid);
}

void Assessment::disableReboots(const std::string& txid) {
  // The disabler's failures never change the reply: an unexpected one is
  // logged as the route's panic line and goes no further, also while a
  // failure of the work is on its way out.
  const PanicLine line{kPanic.code, kPanic.format, "handler.Assessment.disableReboots"};
  CatchPanic(*logger_, txid, line, [&] { rebootDisabler_->Disable(txid); });
}

protocol::RouteResult Assessment::handleAssessmentTimeout(const protocol::Request& request) {
  const std::string txid = request.Headers.GetKeyValue(protocol::kHeaderRequestId);
  const std::string body = Encode(NewTimeoutResponse());
  protocol::Response reply = createResponseBody(body, cfg_.AgentPath.Assessment, kPersistData, kStatusOK, txid);
  logger_->Debug(txid, "send response for %s: %s", cfg_.PluginPath.Assessment, body);
  return {std::move(reply), {}};
}

patching::AssessmentMessage Assessment::getAssessmentResponse(const std::string& txid) {
  base::TraceStep step("handler.Assessment.getAssessmentResponse");
  auto [details, err] = wuaService_->RunAssessment(txid);
  if (err) {
    logger_->Debug(txid, "error while performing assessment : %v", err);
    details = {};
  }
  auto [ids, ids_err] = checkRebootPendingorRequiredKey();
  if (ids_err) {
    logger_->Debug(txid, "error while fetching pending reboot info : %v", ids_err);
    ids = std::nullopt;
  }
  PendingIDs pending = filterPendingRebootkeys(txid, std::move(ids), details);
  if (err) {
    patching::AssessmentMessage message = getAssessmentErrResponse(err);
    message.PendingRebootPatches = std::move(pending);
    return message;
  }
  patching::AssessmentMessage message;
  message.InstalledPatches = details.InstalledPatches;
  message.MissingPatches = details.MissingPatches;
  message.HistoricalPatches = details.HistoricalPatches;
  message.AssessmentDate = base::Time::Now().ToUtc();
  message.PendingRebootPatches = std::move(pending);
  return message;
}

patching::AssessmentMessage Assessment::getAssessmentErrResponse(const base::Error& err) {
  patching::AssessmentMessage message;
  message.ExecutionContext.ExecutionError = err.Text();
  message.ExecutionContext.TimedOut = message.ExecutionContext.ExecutionError.find(kSignalKilled) != std::string::npos;
  message.AssessmentDate = base::Time::Now().ToUtc();
  return message;
}

protocol::RouteResult Assessment::makeResponse(const patching::AssessmentMessage& message, const std::string& txid) {
  const std::string body = patching::Encode(message);
  return {createResponseBody(body, cfg_.AgentPath.Assessment, kPersistData, kStatusOK, txid), {}};
}

PendingIDs Assessment::filterPendingRebootkeys(const std::string& txid, PendingIDs ids, entity::PatchDetails& details) {
  base::TraceStep step("handler.Assessment.filterPendingRebootkeys");
  const rebootpending::Filter filter = rebootpending::NewRebootPendingFilter(ids.value_or(std::vector<std::string>{}));
  if (details.InstalledPatches && details.HistoricalPatches) {
    rebootpending::Filter::FilterHistoryPatches(*details.InstalledPatches, *details.HistoricalPatches);
  }
  if (details.InstalledPatches) filter.FilterRebootPendingPatches(*details.InstalledPatches);
  if (details.MissingPatches) filter.FilterRebootPendingPatches(*details.MissingPatches);
  // The markers come after the marking, so they never mark a patch.
  return additionalPathCheckForRebootKeys(txid, std::move(ids));
}

base::Result<PendingIDs> Assessment::checkRebootPendingorRequiredKey() {
  auto [required, err] = fetchRebootPendingIDs(rebootpending::kRebootRequiredKey);
  if (err) return {std::nullopt, err};
  if (!required.empty()) return {std::move(required), {}};

  auto checker = rebootpending::NewRebootChecker(rebootpending::kRebootPendingKey, registry_);
  auto [pending, pending_err] = checker.RebootPendingIDs();
  if (pending_err) {
    if (errors::IsNotExists(pending_err)) return {std::vector<std::string>{}, {}};
    return {std::nullopt, pending_err};
  }
  if (pending.empty()) return {std::vector<std::string>{rebootpending::kRebootPendingForReg}, {}};
  return {std::move(pending), {}};
}

base::Result<std::vector<std::string>> Assessment::fetchRebootPendingIDs(const std::string& key_path) {
  auto [names, err] = rebootpending::NewRebootChecker(key_path, registry_).RebootPendingIDs();
  if (err && errors::IsNotExists(err)) return {{}, {}};
  return {std::move(names), err};
}

PendingIDs Assessment::additionalPathCheckForRebootKeys(const std::string& txid, PendingIDs ids) {
  for (const rebootpending::ExtraCheck& check : rebootpending::kExtraChecks) {
    auto [present, err] = rebootpending::NewRebootChecker(check.key_path, registry_).CheckIfTheKeyExists();
    if (err) {
      logger_->Debug(txid, "error while checking the key: %v", err);
      continue;
    }
    logger_->Debug(txid, "pending reboot flag identified at %s: %v", check.key_path, present);
    if (present) {
      if (!ids) ids.emplace();
      ids->push_back(check.marker);
    }
  }
  return ids;
}

}  // namespace handler
