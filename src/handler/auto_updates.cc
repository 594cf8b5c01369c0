/*
 * Serves the auto-updates route in two steps: the read step decodes the task input into the
 * auto-updates message, and the work step hands that message to the platform's policy handler. A
 * task input that cannot be read ends the route at the read step with a 400 error reply, worded by
 * the step that failed. A handled message gets a 204 reply with a fixed body. A failure thrown by
 * the handler, or a missing handler, is left to the route as an unexpected failure.
 */
#include "src/handler/auto_updates.h"

#include <stdexcept>

#include "common/base/format.h"
#include "src/handler/response_text.h"
#include "src/handler/task_input.h"
#include "src/handler/task_io.h"

namespace handler {
namespace {

// Gives the logger three renderings of the message: its type name, the two flags alone, and the
// flags with their field names.
base::FmtValue MessageValue(const patching::OSPatchingAutoUpdatesInputMessage& m) {
  return {"patching.OSPatchingAutoUpdatesInputMessage",
          base::Sprintf("{%t %t}", m.EnableAutoUpdates, m.EnableCheckUpdates),
          base::Sprintf("{EnableAutoUpdates:%t EnableCheckUpdates:%t}", m.EnableAutoUpdates, m.EnableCheckUpdates)};
}

constexpr PanicLine kPanic{"OS_PATCHING_AUTO_UPDATES_PANIC", "Panic occurred, Recovered: %v, Stack trace:%s",
                           "handler.OSAutoUpdates.Handle"};

// This route's words for a task input it cannot read.
base::Error Worded(const TaskInputFailure& failure) {
  // Checked before the step, so empty input gets the same words whichever step noticed it.
  if (failure.EmptyInput()) return base::NewError("empty task input");
  switch (failure.step) {
    case TaskInputStep::kFetch:
      return base::Errorf("failed to extract task input: %w", failure.cause);
    case TaskInputStep::kBase64:
      return base::Errorf("failed to decode base64 task input: %s, error %w", failure.input, failure.cause);
    case TaskInputStep::kJson:
      // Leaves the switch for the shared return below, which names both the raw and the decoded
      // input.
      break;
  }
  return base::Errorf("failed to unmarshal task input: %s, decoded task input: %s, error %w", failure.input,
                      failure.decoded, failure.cause);
}

}  // namespace

RouteDeclaration<patching::OSPatchingAutoUpdatesInputMessage> OSAutoUpdates::Declaration(
    std::shared_ptr<OSAutoUpdates> self) {
  RouteDeclaration<patching::OSPatchingAutoUpdatesInputMessage> route;
  route.panic = kPanic;
  // The read ignores the timeout header; this route sets neither a time limit nor a time-out step.
  route.read = [self](const std::string& txid, const TimeoutHeader&, const protocol::Request& r) {
    return self->ReadRequest(txid, r);
  };
  route.work = [self](const std::string& txid, const patching::OSPatchingAutoUpdatesInputMessage& message) {
    return self->Apply(txid, message);
  };
  return route;
}

std::variant<patching::OSPatchingAutoUpdatesInputMessage, protocol::RouteResult> OSAutoUpdates::ReadRequest(
    const std::string& txid, const protocol::Request& request) {
  logger_->Info(txid, "received request with path %s", cfg_.PluginPath.AutoUpdates);
  auto read = ReadTaskInput(request, patching::DecodeOSPatchingAutoUpdatesInputMessage);
  // Null when the read succeeded, in which case the variant holds the decoded record along with
  // its raw input.
  const auto* failure = std::get_if<TaskInputFailure>(&read);
  if (failure == nullptr) {
    logger_->Debug(txid, "auto update task input: %q", std::get<0>(read).input);
    return std::get<0>(std::move(read)).record;
  }
  // A fetch failure has no input yet to log.
  if (failure->step != TaskInputStep::kFetch) logger_->Debug(txid, "auto update task input: %q", failure->input);
  const base::Error err = Worded(*failure);
  logger_->Error(txid, "HANDLE_AUTO_UPDATES_ERROR", "failed to read request: %v", err);
  // Returned in place of a message, so the work step does not run for an unreadable input.
  protocol::RouteResult reply = ErrorReply(txid, err, 400);
  logger_->Debug(txid, "create error response: %s. error: %s", ResponseText(*reply.reply(), err.Text()), err);
  return reply;
}

protocol::RouteResult OSAutoUpdates::Apply(const std::string& txid,
                                           const patching::OSPatchingAutoUpdatesInputMessage& message) {
  logger_->Info(txid, "received request with inputMessage: %v", MessageValue(message));
  // A platform without a policy worker fails here as an unexpected failure.
  if (!handler_) throw std::runtime_error("no auto-updates handler for this platform");
  handler_->Handle(txid, message);
  logger_->Info(txid, "executed auto updates request");
  // Unlike the assessment route's replies, this reply sets no broker path and no persist flag.
  return CreateResponseBody(kOSAutoUpdatesBody, "", "", 204, txid);
}

protocol::HandleRoute NewOSAutoUpdatesRoute(const RouteContext& context) {
  return RouteHandler(context.logger,
                      std::make_shared<OSAutoUpdates>(context.cfg, context.logger,
                                                      NewOSAutoUpdatesHandler(context.logger, context.system.registry)));
}

}  // namespace handler
