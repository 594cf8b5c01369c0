/*
 * Implements protocol::Server for HTTP/1.1 over a byte source and sink. ReceiveRequest reads one
 * request through a buffered wrapper of the source, reads its whole body into memory, and routes
 * the decoded path through the Router that RegisterRoutes fills. SendResponse serializes a
 * Response and writes it in one call. The buffer is made lazily and dropped whenever
 * SetReqRespStream swaps streams, so bytes read ahead from an old source are never used again.
 */
#include "common/plugin/protocol/http/server_http.h"

#include <map>

#include "common/base/status_macros.h"
#include "common/plugin/protocol/http/buffered_source.h"
#include "common/plugin/protocol/http/request_reader.h"
#include "common/plugin/protocol/http/response_writer.h"
#include "common/plugin/protocol/http/router.h"

namespace protocol::http {
namespace {

class ServerHttp final : public protocol::Server {
 public:
  // Either stream may be null; the method that needs it then returns an error.
  ServerHttp(std::shared_ptr<ByteSource> source, std::shared_ptr<ByteSink> sink)
      : req_stream_(std::move(source)), res_stream_(std::move(sink)) {}

  base::Result<Request> ReceiveRequest() override;
  void RegisterRoutes(const std::vector<std::shared_ptr<const Route>>& routes) override;
  base::Error SendResponse(const Response& response) override;
  void SetReqRespStream(std::shared_ptr<ByteSource> source, std::shared_ptr<ByteSink> sink) override {
    req_stream_ = std::move(source);
    res_stream_ = std::move(sink);
    // Drops bytes read ahead from the previous source; Buffered builds a new wrapper on next use.
    buffered_.reset();
  }

 private:
  std::shared_ptr<BufferedSource> Buffered();

  std::shared_ptr<ByteSource> req_stream_;
  std::shared_ptr<ByteSink> res_stream_;
  // Router entry index to route. Entries are only ever appended, so a stored index stays valid.
  std::map<size_t, std::shared_ptr<const Route>> route_map_;
  // Created by the first RegisterRoutes; until then ReceiveRequest attaches no route.
  std::unique_ptr<Router> mux_router_;
  // The request stream behind its buffer; the body reads on from it.
  std::shared_ptr<BufferedSource> buffered_;
};

std::shared_ptr<BufferedSource> ServerHttp::Buffered() {
  if (!buffered_) {
    // A source that is already a BufferedSource with at least the default capacity is used as is;
    // anything else gets a new wrapper around it.
    auto given = std::dynamic_pointer_cast<BufferedSource>(req_stream_);
    buffered_ = given && given->capacity() >= BufferedSource::kDefaultSize
                    ? given
                    : std::make_shared<BufferedSource>(req_stream_);
  }
  return buffered_;
}

void ServerHttp::RegisterRoutes(const std::vector<std::shared_ptr<const Route>>& routes) {
  // Later calls add to the same router, so routes accumulate and earlier ones keep priority.
  if (!mux_router_) mux_router_ = std::make_unique<Router>();
  for (const std::shared_ptr<const Route>& route : routes) {
    // A null route is skipped and takes no router index.
    if (!route) continue;
    // A refused template keeps its entry, which never matches.
    route_map_[mux_router_->Add(route->Path).index] = route;
  }
}

// The whole body, read here: within the time the request has to arrive (the
// reader's wait is bounded), and never more than a task input can need.
base::Result<std::shared_ptr<ByteSource>> ReadBody(ByteSource& body) {
  // Reads until a zero-length read marks the end of the body.
  std::string bytes;
  char buf[16384];
  while (true) {
    base::Result<size_t> got = body.Read(buf, sizeof buf);
    if (got.error()) return got.error();
    if (got.value() == 0) break;
    // Checked before appending, so a body of exactly kMaxBodyBytes is accepted and one byte more
    // fails without being stored.
    if (bytes.size() + got.value() > kMaxBodyBytes) return base::NewError(kErrBodyTooLarge);
    bytes.append(buf, got.value());
  }
  // The request gets a new source over the copied bytes, so later body reads come from memory.
  return MakeStringSource(std::move(bytes));
}

base::Result<Request> ServerHttp::ReceiveRequest() {
  if (!req_stream_) return base::NewError("no request stream");
  base::Result<ParsedRequest> parsed = ReadRequest(Buffered());
  if (parsed.error()) return parsed.error();
  Request request;
  // Path keeps the escaped form with its query, while routing below uses the decoded path without
  // the query.
  request.Path = parsed.value().uri.PathAndQuery();
  request.Headers = std::move(parsed.value().headers);
  if (parsed.value().body) {
    // A read error or an oversized body ends the request with that error.
    ASSIGN_OR_RETURN(auto body, ReadBody(*parsed.value().body));
    request.Body = std::move(body);
  }
  if (mux_router_) {
    if (auto match = mux_router_->Find(parsed.value().uri.path)) {
      // An unmatched path leaves Route and PathParams as they were default-built.
      request.Route = route_map_[match->entry];
      request.PathParams = std::move(match->params);
    }
  }
  return request;
}

base::Error ServerHttp::SendResponse(const Response& response) {
  // Serializing comes first, so an invalid status or a body read error is reported even when no
  // sink is set.
  base::Result<std::string> bytes = SerializeResponse(response);
  if (bytes.error()) return bytes.error();
  if (!res_stream_) return base::NewError("no response stream");
  return res_stream_->Write(bytes.value());
}

}  // namespace

std::shared_ptr<protocol::Server> NewServer(std::shared_ptr<ByteSource> source, std::shared_ptr<ByteSink> sink) {
  return std::make_shared<ServerHttp>(std::move(source), std::move(sink));
}

}  // namespace protocol::http
