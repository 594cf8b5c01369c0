/*
 * Serves the disable route. It reads no task input and hands the policy worker a default message,
 * so that automatic updates and update checks both go off, then answers with the fixed 204 body.
 * When there is no worker, it answers with a "not implemented" error reply instead. The route's
 * factory builds a worker of its own on the system's registry.
 */
#include "src/handler/disable_updates.h"

#include "common/base/format.h"
#include "src/handler/auto_updates.h"
#include "src/handler/response_text.h"
#include "src/handler/task_io.h"

namespace handler {
namespace {

constexpr PanicLine kPanic{"OS_PATCHING_DISABLE_UPDATES_PANIC", "Panic occurred, Recovered: %v, Stack Trace: %s",
                           "handler.DisableOSUpdates.Handle"};

}  // namespace

RouteDeclaration<NoInput> DisableOSUpdates::Declaration(std::shared_ptr<DisableOSUpdates> self) {
  RouteDeclaration<NoInput> route;
  route.panic = kPanic;
  // The route has no read step and the NoInput is ignored, so a task input header on the request
  // has no effect.
  route.work = [self](const std::string& txid, const NoInput&) { return self->Disable(txid); };
  return route;
}

protocol::RouteResult DisableOSUpdates::Disable(const std::string& txid) {
  logger_->Info(txid, "received auto update disable request");
  // NewOSAutoUpdatesHandler gives no worker off Windows, and a null worker takes this branch. It
  // is answered with status 500 and the /errors broker path.
  if (!disabler_) {
    const base::Error err = base::NewError("not implemented for current os");
    protocol::RouteResult reply = ErrorReply(txid, err);
    // This one line carries a fixed transaction id, not the request's.
    logger_->Debug("debug transaction", "create error response: %s. error: %s",
                   ResponseText(*reply.reply(), err.Text()), err);
    return reply;
  }
  // A default-constructed message has both flags false, which is what switches both off.
  disabler_->Handle(txid, patching::OSPatchingAutoUpdatesInputMessage{});
  logger_->Info(txid, "executed disable auto updates request");
  return CreateResponseBody(kDisableOSUpdatesBody, "", "", 204, txid);
}

protocol::HandleRoute NewDisableOSUpdatesRoute(const RouteContext& context) {
  auto worker = NewOSAutoUpdatesHandler(context.logger, context.system.registry);
  return RouteHandler(context.logger, std::make_shared<DisableOSUpdates>(context.logger, std::move(worker)));
}

}  // namespace handler
