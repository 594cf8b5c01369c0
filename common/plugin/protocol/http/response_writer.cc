#include "common/plugin/protocol/http/response_writer.h"

#include "common/base/format.h"
#include "common/base/strings.h"
#include "common/plugin/protocol/http/content_sniff.h"
#include "common/plugin/protocol/http/status_text.h"

namespace protocol::http {
namespace {

// The reply has no length and no chunking, so these would lie about it.
bool IsFramingHeader(std::string_view name) {
  return name == "Content-Length" || name == "Transfer-Encoding" || name == "Trailer";
}

// A value on one line: CR and LF become spaces, outer whitespace goes.
std::string OneLine(std::string value) {
  for (char& c : value) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return std::string(base::Trim(value, " \t"));
}

void AppendHead(int status, const Headers& headers, std::string& out) {
  // A code without a standard phrase gets a generic one rather than none.
  const std::string_view text = StatusText(status);
  out += text.empty() ? base::Sprintf("HTTP/1.1 %03d status code %d\r\n", status, status)
                      : base::Sprintf("HTTP/1.1 %03d %s\r\n", status, std::string(text));
  out += "Connection: close\r\n";
  for (const auto& [name, values] : headers) {
    if (IsFramingHeader(name)) continue;
    for (const std::string& value : values) out += name + ": " + OneLine(value) + "\r\n";
  }
  out += "\r\n";
}

}  // namespace

base::Result<std::string> SerializeResponse(const Response& response) {
  if (!IsValidStatus(response.Status)) return InvalidStatusError(response.Status);
  Headers headers = response.Headers;
  headers.SetKeyValue("X-Request-Id", response.TransactionID);
  std::string body;
  if (response.Body) {
    base::Result<std::string> read = ReadAll(*response.Body);
    if (read.error()) return read.error();
    body = std::move(read.value());
  }
  if (response.Status == 200 && !body.empty() && !headers.Has("Content-Type")) {
    headers.SetKeyValue("Content-Type", DetectContentType(body));
  }
  std::string out;
  AppendHead(response.Status, headers, out);
  out += body;
  return out;
}

}  // namespace protocol::http
