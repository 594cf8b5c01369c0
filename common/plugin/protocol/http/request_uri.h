#pragma once
// The request-target of a request line, parsed the way HTTP servers read it:
// an origin-form path ("/a/b?q"), an absolute URI, or "*".

#include <string>
#include <string_view>

#include "common/base/error.h"

namespace protocol::http {

struct RequestUri {
  std::string scheme;  // lower case; empty for origin-form targets
  std::string opaque;  // the rest of a URI whose scheme is not followed by "/"
  std::string host;    // decoded authority host, with its port
  std::string path;    // decoded path
  std::string raw_path;  // the path as sent, when its escaping differs from the default
  std::string raw_query;
  bool force_query = false;  // a "?" with nothing after it

  // The path as it goes on the wire.
  std::string EscapedPath() const;
  // The escaped path, then "?" and the query when the target had one.
  std::string PathAndQuery() const;
};

// Errors read `parse "<target>": <reason>`.
base::Result<RequestUri> ParseRequestUri(std::string_view target);

}  // namespace protocol::http
