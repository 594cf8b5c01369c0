// Feeds arbitrary bytes to the request reader as the request stream, reads
// the body to its end, and writes a reply that echoes the request's headers.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/plugin/protocol/http/request_uri.h"
#include "common/plugin/protocol/http/server_http.h"

namespace {

using protocol::http::ParseRequestUri;

void Check(bool ok) {
  if (!ok) std::abort();
}

// The request-target written out again reads back as the same path.
void CheckPathRoundTrip(const protocol::Request& request) {
  if (request.Path.empty() || request.Path[0] != '/') return;
  base::Result<protocol::http::RequestUri> again = ParseRequestUri(request.Path);
  Check(!again.error());
  Check(again.value().PathAndQuery() == request.Path);
}

// Every head line of the reply is one line.
void CheckReplyHead(const std::string& reply) {
  const size_t end = reply.find("\r\n\r\n");
  Check(end != std::string::npos);
  const std::string head = reply.substr(0, end + 2);
  size_t start = 0;
  while (start < head.size()) {
    const size_t eol = head.find("\r\n", start);
    const std::string line = head.substr(start, eol - start);
    Check(line.find('\r') == std::string::npos && line.find('\n') == std::string::npos);
    start = eol + 2;
  }
}

std::shared_ptr<const protocol::Route> MakeRoute(const char* path) {
  return std::make_shared<protocol::Route>(protocol::Route{path, nullptr});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One server for all inputs: the routes are compiled once.
  static const std::shared_ptr<protocol::Server> server = [] {
    auto made = protocol::http::NewServer(nullptr, nullptr);
    made->RegisterRoutes({MakeRoute("/os-patching/assessment"), MakeRoute("/os-patching/{kind}/install"),
                          MakeRoute("/kb/{id:[0-9]+}"), MakeRoute("/rest/{tail:.*}"), MakeRoute("relative")});
    return made;
  }();
  auto sink = std::make_shared<protocol::StringSink>();
  server->SetReqRespStream(protocol::MakeStringSource(std::string(reinterpret_cast<const char*>(data), size)), sink);

  base::Result<protocol::Request> request = server->ReceiveRequest();
  if (request.error()) {
    Check(!request.error().Text().empty());
    return 0;
  }
  CheckPathRoundTrip(request.value());
  base::Result<std::string> body = protocol::ReadAll(*request.value().Body);
  // A body that fails part way has no bytes to echo; the reply carries the error.
  const std::string bytes = body.value_or("");
  Check(bytes.size() <= size);

  protocol::Response reply;
  reply.Status = 200;
  reply.Headers = request.value().Headers;
  reply.TransactionID = request.value().Headers.GetKeyValue("X-Request-Id");
  reply.Body = protocol::MakeStringSource(bytes);
  if (body.error()) reply.SetError(500, body.error());
  Check(!server->SendResponse(reply));
  CheckReplyHead(sink->bytes());
  return 0;
}
