/*
 * Renders a reply as "&{map[key:[v1 v2] key2:[v]] body status txid}", with spaces between headers
 * and between a key's values.
 */
#include "src/handler/response_text.h"

#include "common/base/format.h"

namespace handler {

std::string ResponseText(const protocol::Response& response, std::string_view body) {
  std::string out = "&{map[";
  bool first = true;
  for (const auto& [key, values] : response.Headers) {
    if (!first) out += ' ';
    first = false;
    out += key + ":[";
    for (size_t i = 0; i < values.size(); ++i) out += (i ? " " : "") + values[i];
    out += ']';
  }
  out += "] ";
  out += body;
  // Status and transaction id follow the body, separated by single spaces.
  out += base::Sprintf(" %d %s}", response.Status, response.TransactionID);
  return out;
}

}  // namespace handler
