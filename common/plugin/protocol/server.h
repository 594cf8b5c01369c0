#pragma once
// The transport of the plugin protocol as the request server sees it.
// Calling order: RegisterRoutes once, ReceiveRequest once, then SendResponse
// for each reply.

#include <memory>
#include <vector>

#include "common/base/error.h"
#include "common/plugin/protocol/byte_stream.h"
#include "common/plugin/protocol/message.h"
#include "common/plugin/protocol/route.h"

namespace protocol {

class Server {
 public:
  virtual ~Server() = default;
  // Reads one request. The body is not read yet: it streams from the input.
  virtual base::Result<Request> ReceiveRequest() = 0;
  // Routes are tried in the order given; the first match wins.
  virtual void RegisterRoutes(const std::vector<std::shared_ptr<const Route>>& routes) = 0;
  // Reads the reply's body and writes the whole reply in one write.
  virtual base::Error SendResponse(const Response& response) = 0;
  virtual void SetReqRespStream(std::shared_ptr<ByteSource> source, std::shared_ptr<ByteSink> sink) = 0;
};

}  // namespace protocol
