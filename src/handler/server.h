#pragma once
// The request server: registers the route table's routes (route_table.h),
// waits for the one request at most the configured request timeout, runs the
// matched handler and writes its reply or an error reply.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/plugin/protocol/server.h"
#include "common/runtime/logger/logger.h"
#include "src/config/config.h"
#include "src/os/system.h"

namespace handler {

// Error texts that reach the agent.
inline constexpr char kErrInvalidPluginPath[] = "ErrInvalidPluginPath";
inline constexpr char kErrRequestNotReceive[] = "ErrRequestNotReceive";
inline constexpr char kErrOsPatchingMsgListener[] = "ErrOsPatchingMsgListener";
// Answered when a handler gives neither a reply nor an error (its work failed
// unexpectedly and the handler caught that).
inline constexpr char kErrNoResponse[] = "ErrNoResponse";
inline constexpr char kServerError[] = "SERVER_ERROR";

class Outbox;

class Server {
 public:
  // Serves the request of this process on standard input and output, with
  // the operating system made at start-up.
  void Process(const config::OsPatchingPluginConfig& cfg, std::shared_ptr<logger::Log> logger, os::System system);

  // Serves one request on `transport` with the given routes (the route
  // table's in production; tests give their own transport and routes).
  void Serve(std::shared_ptr<protocol::Server> transport, std::vector<std::shared_ptr<const protocol::Route>> routes,
             const config::OsPatchingPluginConfig& cfg, std::shared_ptr<logger::Log> logger);

 private:
  static base::Result<protocol::Request> ReceiveRequest(protocol::Server& transport, logger::Log& logger);
  void HandleRequest();
  void ExecuteRequest(const protocol::Request& request);

  std::shared_ptr<protocol::Server> server_;
  config::OsPatchingPluginConfig cfg_;
  std::shared_ptr<logger::Log> logger_;
  // Shared with the reader task, which may outlive this object.
  std::shared_ptr<Outbox> outbox_;
};

}  // namespace handler
