#pragma once
// The request and the reply of the plugin protocol, independent of how they
// travel.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/base/error.h"
#include "common/plugin/protocol/byte_stream.h"
#include "common/plugin/protocol/headers.h"

namespace protocol {

struct Route;

using Parameters = std::map<std::string, std::vector<std::string>>;
// An HTTP status code. Replies must carry one between 100 and 999.
using ResponseStatus = int;

// Whether a reply with `status` can be written at all.
inline bool IsValidStatus(ResponseStatus status) { return status >= 100 && status <= 999; }
// Why a reply with a status outside that range is refused.
base::Error InvalidStatusError(ResponseStatus status);

struct Request {
  // The request-target written out again: escaped path, then "?" and the query.
  std::string Path;
  protocol::Headers Headers;
  // Never null: an empty stream when the request has no body.
  std::shared_ptr<ByteSource> Body = EmptySource();
  // Stays empty: the query is not split into parameters.
  Parameters Params;
  // The matched route; null when no route matched.
  std::shared_ptr<const protocol::Route> Route;
  std::map<std::string, std::string> PathParams;
  // Left empty by the transport; handlers read "X-Request-Id" themselves.
  std::string TransactionID;
};

struct Response {
  protocol::Headers Headers;
  // May be null: a reply without a body.
  std::shared_ptr<ByteSource> Body;
  // No default code: 0 is refused when the reply is sent.
  ResponseStatus Status = 0;
  // Written on the wire as "X-Request-Id".
  std::string TransactionID;

  // Turns the reply into an error reply with `status`. With an error, the
  // body becomes the error's "%+v" text, followed by the old body in Base64
  // when there was one. Without one, only the error-code header is set.
  void SetError(ResponseStatus status, const base::Error& error);
};

}  // namespace protocol
