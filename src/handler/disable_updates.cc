#include "src/handler/disable_updates.h"

#include "common/base/format.h"
#include "src/handler/auto_updates.h"
#include "src/handler/response_text.h"
#include "src/handler/route.h"
#include "src/handler/task_io.h"

namespace handler {
namespace {

constexpr PanicLine kPanic{"OS_PATCHING_DISABLE_UPDATES_PANIC", "Panic occurred, Recovered: %v, Stack Trace: %s",
                           "handler.DisableOSUpdates.Handle"};

}  // namespace

protocol::RouteResult DisableOSUpdates::Handle(const protocol::Request& request) {
  return RunRoute(*logger_, request, kPanic, [&](const std::string& txid) -> protocol::RouteResult {
    logger_->Info(txid, "received auto update disable request");
    if (!isImplementedForCurrentOS()) return errorResponse(txid, base::NewError("not implemented for current os"));
    disabler_->Handle(txid, patching::OSPatchingAutoUpdatesInputMessage{});
    logger_->Info(txid, "executed disable auto updates request");
    return {createResponseBody(kDisableOSUpdatesBody, "", "", 204, txid), {}};
  });
}

protocol::RouteResult DisableOSUpdates::errorResponse(const std::string& txid, const base::Error& err) {
  const std::string body = err.Text();
  protocol::Response response = createResponseBody(body, "/errors", "true", 500, txid);
  // This one line carries a fixed transaction id, not the request's.
  logger_->Debug("debug transaction", "create error response: %s. error: %s", responseText(response, body), err);
  return {response, err};
}

std::shared_ptr<DisableOSUpdates> NewDisableOSUpdates(const config::OsPatchingPluginConfig& cfg,
                                                      std::shared_ptr<logger::Log> logger) {
  return std::make_shared<DisableOSUpdates>(cfg, std::move(logger), newOSAutoUpdatesHandler());
}

}  // namespace handler
