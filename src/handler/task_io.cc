/*
 * Builds the routes' replies and reads their task input: CreateResponseBody sets each optional
 * header only when its value is non-empty, ErrorReply sends an error's text through it to the
 * errors broker path, and ExtractTaskInput takes the task-input header over the body.
 */
#include "src/handler/task_io.h"

#include "common/base/status_macros.h"
#include "common/plugin/protocol/byte_stream.h"

namespace handler {

protocol::Response CreateResponseBody(std::string_view body, std::string_view broker_path,
                                      std::string_view persist, protocol::ResponseStatus status,
                                      std::string_view request_id) {
  protocol::Response r;
  r.Status = status;
  r.Headers.SetKeyValue(protocol::kHeaderContentType, "text/json");
  if (!broker_path.empty()) r.Headers.SetKeyValue(protocol::kHeaderBrokerPath, std::string(broker_path));
  if (!persist.empty()) r.Headers.SetKeyValue(protocol::kHeaderPersistData, std::string(persist));
  if (!request_id.empty()) r.Headers.SetKeyValue(protocol::kHeaderRequestId, std::string(request_id));
  // The transaction id is set even when empty, unlike the request id header just above.
  r.TransactionID = std::string(request_id);
  r.Body = protocol::MakeStringSource(std::string(body));
  return r;
}

protocol::RouteResult ErrorReply(const std::string& txid, const base::Error& err, protocol::ResponseStatus status) {
  return {CreateResponseBody(err.Text(), protocol::kErrorsBrokerPath, "true", status, txid), err};
}

base::Result<std::string> ExtractTaskInput(const protocol::Request& request) {
  if (request.Headers.Has(protocol::kHeaderTaskInput)) {
    return request.Headers.GetKeyValue(protocol::kHeaderTaskInput);
  }
  // No header and no body give an empty input rather than an error; the JSON step is where such an
  // input then fails.
  if (request.Body == nullptr) return "";
  ASSIGN_OR_RETURN(auto body, protocol::ReadAll(*request.Body));
  return body;
}

}  // namespace handler
