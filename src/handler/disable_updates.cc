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

protocol::RouteResult DisableOSUpdates::Handle(const protocol::Request& request) {
  RouteDeclaration<NoInput> route;
  route.panic = kPanic;
  route.work = [this](const std::string& txid, const NoInput&) { return Disable(txid); };
  return RunRoute(logger_, route, request);
}

protocol::RouteResult DisableOSUpdates::Disable(const std::string& txid) {
  logger_->Info(txid, "received auto update disable request");
  if (!disabler_) {
    const base::Error err = base::NewError("not implemented for current os");
    protocol::RouteResult reply = ErrorReply(txid, err);
    // This one line carries a fixed transaction id, not the request's.
    logger_->Debug("debug transaction", "create error response: %s. error: %s",
                   ResponseText(*reply.reply(), err.Text()), err);
    return reply;
  }
  disabler_->Handle(txid, patching::OSPatchingAutoUpdatesInputMessage{});
  logger_->Info(txid, "executed disable auto updates request");
  return CreateResponseBody(kDisableOSUpdatesBody, "", "", 204, txid);
}

std::shared_ptr<DisableOSUpdates> NewDisableOSUpdates(std::shared_ptr<logger::Log> logger,
                                                      std::shared_ptr<base::Registry> registry) {
  auto worker = NewOSAutoUpdatesHandler(logger, std::move(registry));
  return std::make_shared<DisableOSUpdates>(std::move(logger), std::move(worker));
}

}  // namespace handler
