#include "src/handler/auto_updates.h"

#include <stdexcept>

#include "common/base/format.h"
#include "src/handler/response_text.h"
#include "src/handler/route.h"
#include "src/handler/task_input.h"
#include "src/handler/task_io.h"

namespace handler {
namespace {

base::FmtValue messageValue(const patching::OSPatchingAutoUpdatesInputMessage& m) {
  return {"patching.OSPatchingAutoUpdatesInputMessage",
          base::Sprintf("{%t %t}", m.EnableAutoUpdates, m.EnableCheckUpdates),
          base::Sprintf("{EnableAutoUpdates:%t EnableCheckUpdates:%t}", m.EnableAutoUpdates, m.EnableCheckUpdates)};
}

constexpr PanicLine kPanic{"OS_PATCHING_AUTO_UPDATES_PANIC", "Panic occurred, Recovered: %v, Stack trace:%s",
                           "handler.OSAutoUpdates.Handle"};

}  // namespace

protocol::RouteResult OSAutoUpdates::Handle(const protocol::Request& request) {
  return RunRoute(*logger_, request, kPanic, [&](const std::string& txid) -> protocol::RouteResult {
    logger_->Info(txid, "received request with path %s", cfg_.PluginPath.AutoUpdates);
    patching::OSPatchingAutoUpdatesInputMessage message;
    if (base::Error err = readRequest(txid, request, message)) {
      logger_->Error(txid, "HANDLE_AUTO_UPDATES_ERROR", "failed to read request: %v", err);
      return errorResponse(txid, err, 400);
    }
    logger_->Info(txid, "received request with inputMessage: %v", messageValue(message));
    // A platform without a policy worker fails here as an unexpected failure.
    if (!handler_) throw std::runtime_error("no auto-updates handler for this platform");
    handler_->Handle(txid, message);
    logger_->Info(txid, "executed auto updates request");
    return {createResponseBody(kOSAutoUpdatesBody, "", "", 204, txid), {}};
  });
}

base::Error OSAutoUpdates::readRequest(const std::string& txid, const protocol::Request& request,
                                       patching::OSPatchingAutoUpdatesInputMessage& message) {
  TaskInputSteps steps;
  steps.extract_failed = "failed to extract task input: %w";
  steps.base64_failed = "failed to decode base64 task input: %s, error %w";
  steps.json_failed = "failed to unmarshal task input: %s, decoded task input: %s, error %w";
  steps.empty = [] { return base::NewError("empty task input"); };
  steps.fetched = [&](const std::string& input) { logger_->Debug(txid, "auto update task input: %q", input); };
  auto [parsed, err] = ReadTaskInput(request, patching::DecodeOSPatchingAutoUpdatesInputMessage, steps);
  if (err) return err;
  message = parsed;
  return {};
}

protocol::RouteResult OSAutoUpdates::errorResponse(const std::string& txid, const base::Error& err,
                                                   protocol::ResponseStatus status) {
  const std::string body = err.Text();
  protocol::Response response = createResponseBody(body, "/errors", "true", status, txid);
  logger_->Debug(txid, "create error response: %s. error: %s", responseText(response, body), err);
  return {response, err};
}

std::shared_ptr<OSAutoUpdates> NewOSAutoUpdates(const config::OsPatchingPluginConfig& cfg,
                                                std::shared_ptr<logger::Log> logger,
                                                std::shared_ptr<OSAutoUpdatesHandler> handler) {
  return std::make_shared<OSAutoUpdates>(cfg, std::move(logger), std::move(handler));
}

}  // namespace handler
