/*
 * Serves the assessment route. Declaration binds the shared Assessment into the route's work and
 * time-out steps, and the work runs Assess and then the reboot disabler on every way out. Assess
 * takes its message from GetAssessmentResponse, logs the outcome, stamps the elapsed time and
 * encodes the reply. GetAssessmentResponse asks the update agent for its lists, reads the
 * pending-reboot ids and marks them on those lists. It then builds either the full message or an
 * error message that keeps only the pending list.
 */
#include "src/handler/assessment.h"

#include <chrono>

#include "common/base/format.h"
#include "common/base/step_trail.h"
#include "common/runtime/logger/code_lines.h"
#include "src/handler/task_io.h"
#include "src/handler/timeout_response.h"
#include "src/microsoft/rebootpending/rebootpending.h"

namespace handler {
namespace {

// Every reply of this route, the time-out reply included, asks for its data to be kept, and its
// status is 200 even when the assessment failed.
constexpr char kPersistData[] = "true";
constexpr protocol::ResponseStatus kStatusOK = 200;
// Failure text containing this marks the reply as timed out: "exec: signal: killed" sets timedOut,
// while "boom" leaves it false.
constexpr char kSignalKilled[] = "signal: killed";
// The route's panic line. DisableReboots reuses its code and format under its own step name, so
// the disabler's failures read as this route's.
constexpr PanicLine kPanic{kAssessmentPanic, "Panic occurred, Recovered: %v, Stack Trace:%s",
                           "handler.Assessment.Handle"};

}  // namespace

protocol::HandleRoute NewAssessmentRoute(const RouteContext& context) {
  return RouteHandler(context.logger,
                      std::make_shared<Assessment>(NewTimeoutHandler(context.logger, context.cfg.AssessmentTimeout),
                                                   context.cfg, context.logger, context.system));
}

RouteDeclaration<NoInput> Assessment::Declaration(std::shared_ptr<Assessment> self) {
  RouteDeclaration<NoInput> route;
  route.panic = kPanic;
  route.time_limit = self->time_handler_;
  // Each step holds the shared Assessment, so the agent, registry and logger stay alive while the
  // work runs on past a time-out reply.
  route.work = [self](const std::string& txid, const NoInput&) {
    self->logger_->Info(txid, "received request with path %s", self->cfg_.PluginPath.Assessment);
    return self->HandleAssessment(txid);
  };
  route.on_timeout = [self](const std::string& txid, const NoInput&) { return self->HandleAssessmentTimeout(txid); };
  return route;
}

protocol::RouteResult Assessment::HandleAssessment(const std::string& txid) {
  base::TraceStep step("handler.Assessment.handleAssessment");
  // The disabler runs after the reply is built, on every way out; a failure
  // of the work passes on after it.
  protocol::RouteResult result = protocol::RouteResult::Panicked();
  try {
    result = Assess(txid);
  } catch (...) {
    DisableReboots(txid);
    throw;
  }
  DisableReboots(txid);
  return result;
}

protocol::RouteResult Assessment::Assess(const std::string& txid) {
  const auto start = std::chrono::steady_clock::now();
  patching::AssessmentMessage message = GetAssessmentResponse(txid);
  if (!message.ExecutionContext.ExecutionError.empty()) {
    logger_->Error(txid, kAssessmentError, "failed to execute assessment: %v", message.ExecutionContext.ExecutionError);
    logger::LogCodeLines(*logger_, logger::kError, txid, kAssessmentError, message.ExecutionContext.ExecutionError);
  } else {
    logger_->Info(txid, "successfully got assessment result: installed patches: %d, missing patches: %d",
                  message.InstalledPatches ? message.InstalledPatches->size() : 0,
                  message.MissingPatches ? message.MissingPatches->size() : 0);
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
  // Whole milliseconds by truncation: 2,999,999 ns gives 2.
  message.ExecutionContext.DurationMillis = elapsed.count() / 1000000;
  return MakeResponse(message, txid);
}

void Assessment::DisableReboots(const std::string& txid) {
  // The disabler's failures never change the reply: an unexpected one is
  // logged as the route's panic line and goes no further, also while a
  // failure of the work is on its way out.
  const PanicLine line{kPanic.code, kPanic.format, "handler.Assessment.disableReboots"};
  CatchPanic(*logger_, txid, line, [&] { reboot_disabler_->Disable(txid); });
}

protocol::RouteResult Assessment::HandleAssessmentTimeout(const std::string& txid) {
  const std::string body = Encode(NewTimeoutResponse());
  protocol::Response reply = CreateResponseBody(body, cfg_.AgentPath.Assessment, kPersistData, kStatusOK, txid);
  logger_->Debug(txid, "send response for %s: %s", cfg_.PluginPath.Assessment, body);
  return reply;
}

patching::AssessmentMessage Assessment::GetAssessmentResponse(const std::string& txid) {
  base::TraceStep step("handler.Assessment.getAssessmentResponse");
  auto assessed = wua_service_->RunAssessment(txid);
  const base::Error err = assessed.error();
  if (err) logger_->Debug(txid, "error while performing assessment : %v", err);
  // Without an assessment the pending reboots are still marked, on no lists.
  patching::PatchDetails details = std::move(assessed).value_or(patching::PatchDetails{});
  // A failed read leaves no ids, but the marking step can still report registry markers, as in the
  // test case "first read fails, markers remain".
  auto read_ids = rebootpending::ReadPendingIDs(registry_);
  if (!read_ids.ok()) logger_->Debug(txid, "error while fetching pending reboot info : %v", read_ids.error());
  rebootpending::PendingIDs ids = std::move(read_ids).value_or(std::nullopt);
  rebootpending::PendingIDs pending;
  {
    base::TraceStep marking("handler.Assessment.filterPendingRebootkeys");
    // Sets the pendingReboot flag on the patches in details whose ids are pending, and returns the
    // list for the reply; it runs before the lists are moved out below.
    pending = rebootpending::MarkPendingReboots(*logger_, txid, registry_, std::move(ids), details);
  }
  // A failed assessment replies with the error and the pending list only, so its patch lists
  // encode as null.
  if (err) {
    patching::AssessmentMessage message = GetAssessmentErrResponse(err);
    message.PendingRebootPatches = std::move(pending);
    return message;
  }
  patching::AssessmentMessage message;
  message.InstalledPatches = std::move(details.InstalledPatches);
  message.MissingPatches = std::move(details.MissingPatches);
  message.HistoricalPatches = std::move(details.HistoricalPatches);
  // Dated after the reads finish, in UTC whatever offset the clock's time carries.
  message.AssessmentDate = clock_().ToUtc();
  message.PendingRebootPatches = std::move(pending);
  return message;
}

patching::AssessmentMessage Assessment::GetAssessmentErrResponse(const base::Error& err) const {
  patching::AssessmentMessage message;
  message.ExecutionContext.ExecutionError = err.Text();
  // A substring test on the full error text, so a kill signal wrapped at any depth counts.
  message.ExecutionContext.TimedOut = message.ExecutionContext.ExecutionError.find(kSignalKilled) != std::string::npos;
  message.AssessmentDate = clock_().ToUtc();
  return message;
}

protocol::RouteResult Assessment::MakeResponse(const patching::AssessmentMessage& message, const std::string& txid) {
  const std::string body = patching::Encode(message);
  return CreateResponseBody(body, cfg_.AgentPath.Assessment, kPersistData, kStatusOK, txid);
}

}  // namespace handler
