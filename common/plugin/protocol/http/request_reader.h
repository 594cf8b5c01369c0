#pragma once
// Reads one HTTP/1.x request: request line, header lines, blank line. The
// body is not read: it streams on from the same buffered input.

#include <memory>
#include <string>

#include "common/base/error.h"
#include "common/plugin/protocol/byte_stream.h"
#include "common/plugin/protocol/headers.h"
#include "common/plugin/protocol/http/buffered_source.h"
#include "common/plugin/protocol/http/request_uri.h"

namespace protocol::http {

// The request line and the header lines may take this many bytes together.
inline constexpr size_t kMaxHeadBytes = 1 << 20;

struct ParsedRequest {
  std::string method;
  std::string target;  // the request-target as sent
  std::string proto;
  int proto_major = 0;
  int proto_minor = 0;
  RequestUri uri;
  // Canonical names; framing headers that were consumed are removed.
  Headers headers;
  // Never null.
  std::shared_ptr<ByteSource> body;
};

base::Result<ParsedRequest> ReadRequest(const std::shared_ptr<BufferedSource>& in,
                                        size_t max_head_bytes = kMaxHeadBytes);

}  // namespace protocol::http
