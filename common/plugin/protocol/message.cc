/*
 * Builds error replies: SetError rewrites a Response in place, replacing its body with the error
 * text plus any old body.
 */
#include "common/plugin/protocol/message.h"

#include "common/base/base64.h"
#include "common/base/format.h"

namespace protocol {

base::Error InvalidStatusError(ResponseStatus status) {
  return base::Errorf("invalid WriteHeader code %d", status);
}

void Response::SetError(ResponseStatus status, const base::Error& error) {
  Status = status;
  if (!error) {
    // With no error, the header's value is its own name, and the body and content type stay as
    // they were.
    Headers.SetKeyValue(kHeaderErrorCode, std::string(kHeaderErrorCode));
    return;
  }
  Headers.SetKeyValue(kHeaderErrorCode, error.Text());
  Headers.SetKeyValue(kHeaderContentType, "text/plain");
  std::string body = base::Sprintf("%+v", error);
  if (Body) {
    // The old body is kept for diagnosis; a read failure keeps what arrived.
    std::string old;
    (void)AppendAll(*Body, &old);
    // The heading is added even when the old body was empty.
    body += "\nContent (Base64 Encoded):\n";
    body += base::Base64Encode(old);
  }
  Body = MakeStringSource(std::move(body));
}

}  // namespace protocol
