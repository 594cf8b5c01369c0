#include "src/handler/server.h"

#include <optional>

#include "common/base/background_task.h"
#include "common/base/format.h"
#include "common/base/one_shot.h"
#include "common/plugin/protocol/http/server_http.h"
#include "common/plugin/protocol/stdio/stdio.h"
#include "src/handler/route.h"
#include "src/handler/route_table.h"

namespace handler {

// Writes replies for both tasks. The reader's error reply and the main flow's
// reply may fall due together (a request timeout of zero), so one reply is
// written at a time.
class Outbox {
 public:
  Outbox(std::shared_ptr<protocol::Server> transport, std::shared_ptr<logger::Log> logger)
      : transport_(std::move(transport)), logger_(std::move(logger)) {}

  void SendErrorResponse(protocol::ResponseStatus status, const base::Error& err, const std::string& txid) {
    logger_->Error(txid, kServerError, "error details: %s", err);
    protocol::Response reply;
    reply.Status = 200;
    logger_->Error(txid, kServerError, "response failure: Status %d", status);
    reply.SetError(status, err);
    reply.Headers.SetKeyValue(protocol::kHeaderBrokerPath, std::string(protocol::kErrorsBrokerPath));
    SendResponse(reply, txid);
  }

  void SendResponse(const protocol::Response& response, const std::string& txid) {
    base::Error err;
    {
      std::lock_guard<std::mutex> lock(mu_);
      err = transport_->SendResponse(response);
    }
    if (err) logger_->Error(txid, kServerError, "error while sending response: %s", err);
  }

 private:
  std::shared_ptr<protocol::Server> transport_;
  std::shared_ptr<logger::Log> logger_;
  std::mutex mu_;
};

void Server::Process(const config::OsPatchingPluginConfig& cfg, std::shared_ptr<logger::Log> logger,
                     os::System system) {
  // Every handler is built before anything is read.
  auto routes = BuildRoutes({cfg, logger, std::move(system)});
  Serve(protocol::http::NewServer(protocol::stdio::StandardInput(), protocol::stdio::StandardOutput()),
        std::move(routes), cfg, std::move(logger));
}

void Server::Serve(std::shared_ptr<protocol::Server> transport, std::vector<std::shared_ptr<const protocol::Route>> routes,
                   const config::OsPatchingPluginConfig& cfg, std::shared_ptr<logger::Log> logger) {
  server_ = std::move(transport);
  cfg_ = cfg;
  logger_ = std::move(logger);
  outbox_ = std::make_shared<Outbox>(server_, logger_);
  server_->RegisterRoutes(routes);
  HandleRequest();
}

base::Result<protocol::Request> Server::ReceiveRequest(protocol::Server& transport, logger::Log& logger) {
  // An unexpected failure of the reader is a request that could not be read.
  static constexpr PanicLine kReaderPanic{kServerError, "Panic occurred, Recovered: %v, Stack trace: %s",
                                          "handler.Server.receiveRequest"};
  base::Result<protocol::Request> received = base::NewError(kErrNoResponse);
  if (std::optional<std::string> failure =
          CatchPanic(logger, "", kReaderPanic, [&] { received = transport.ReceiveRequest(); })) {
    return base::NewError(*failure);
  }
  return received;
}

void Server::HandleRequest() {
  // The queue of capacity 1 between the reader task and the main flow.
  auto slot = std::make_shared<base::OneShot<protocol::Request>>();
  const auto deadline = base::DeadlineAfter(cfg_.RequestTimeout);

  // The reader may stay blocked on standard input for ever; it ends with the
  // process. It shares only the slot and the transport with the main flow.
  const base::Error started =
      base::StartBackgroundTask([slot, transport = server_, outbox = outbox_, logger = logger_] {
        auto request_result = ReceiveRequest(*transport, *logger);
        if (!request_result.ok()) {
          const base::Error& err = request_result.error();
          outbox->SendErrorResponse(500, base::Errorf("%s, %w", kErrOsPatchingMsgListener, err), "");
          return;
        }
        auto request = std::move(request_result).value();
        slot->Set(std::move(request));
      });
  if (started) {
    outbox_->SendErrorResponse(500, base::Errorf("%s, %w", kErrOsPatchingMsgListener, started), "");
    return;
  }

  if (std::optional<protocol::Request> request = slot->WaitUntil(deadline)) {
    ExecuteRequest(*request);
    return;
  }
  const base::Error err = base::NewError(kErrRequestNotReceive);
  logger_->Error("", kServerError, "failed to handle request: %s", err);
  outbox_->SendErrorResponse(500, err, "");
}

void Server::ExecuteRequest(const protocol::Request& request) {
  if (request.Route == nullptr) {
    outbox_->SendErrorResponse(404, base::NewError(kErrInvalidPluginPath), request.TransactionID);
    return;
  }
  // Handlers catch their own unexpected failures (route.h); one that did
  // answers with no reply.
  const protocol::RouteResult result = request.Route->Handle(request);
  if (const base::Error& err = result.error()) {
    logger_->Error(request.TransactionID, kServerError, "error while handle request: %s", err);
    outbox_->SendErrorResponse(500, err, "");
    return;
  }
  const protocol::Response* reply = result.reply();
  if (reply == nullptr) {
    const base::Error none = base::NewError(kErrNoResponse);
    logger_->Error(request.TransactionID, kServerError, "error while handle request: %s", none);
    outbox_->SendErrorResponse(500, none, "");
    return;
  }
  if (!protocol::IsValidStatus(reply->Status)) {
    // The writer refuses such a reply; the agent still gets an answer.
    const base::Error refused = protocol::InvalidStatusError(reply->Status);
    logger_->Error(request.TransactionID, kServerError, "error while sending response: %s", refused);
    outbox_->SendErrorResponse(500, refused, "");
    return;
  }
  outbox_->SendResponse(*reply, request.TransactionID);
}

}  // namespace handler
