#include "common/plugin/protocol/http/request_reader.h"

#include <algorithm>

#include "common/base/format.h"
#include "common/base/status_macros.h"
#include "common/base/strings.h"
#include "common/plugin/protocol/http/body_sources.h"
#include "common/plugin/protocol/http/head_reader.h"
#include "common/plugin/protocol/http/read_errors.h"

namespace protocol::http {
namespace {

// The outcome of the framing headers. `length` counts only when `has_length` is set. When
// `chunked` is set, Content-Length is never read at all.
struct Framing {
  bool chunked = false;
  bool has_length = false;
  uint64_t length = 0;
};

bool EqualFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// The white space around a header's list elements.
constexpr std::string_view kListSpace = " \t\r\n";

// A list of texts the way a Go program quotes one: ["a" "b"].
std::string QuoteList(const std::vector<std::string>& values) {
  std::string out = "[";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ' ';
    out += base::Quote(values[i]);
  }
  return out + "]";
}

bool ParseRequestLine(std::string_view line, ParsedRequest& req) {
  // Splits only at the first two spaces, and the third part keeps any later spaces: "GET /a b
  // HTTP/1.1" yields proto "b HTTP/1.1", which ParseVersion refuses. Tabs do not separate, and a
  // leading space leaves an empty method for ValidMethod to reject.
  const size_t first = line.find(' ');
  if (first == std::string_view::npos) return false;
  const size_t second = line.find(' ', first + 1);
  if (second == std::string_view::npos) return false;
  req.method = line.substr(0, first);
  req.target = line.substr(first + 1, second - first - 1);
  req.proto = line.substr(second + 1);
  return true;
}

bool ValidMethod(std::string_view method) {
  return !method.empty() &&
         std::all_of(method.begin(), method.end(), [](unsigned char c) { return IsTokenByte(c); });
}

bool ParseVersion(std::string_view v, int& major, int& minor) {
  // Accepts only the eight bytes "HTTP/d.d" in upper case, so each version number is one digit:
  // "HTTP/1.1" gives 1 and 1, while "HTTP/1.1.1" and "http/1.1" fail.
  if (v.size() != 8 || v.substr(0, 5) != "HTTP/" || v[6] != '.') return false;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!digit(v[5]) || !digit(v[7])) return false;
  major = v[5] - '0';
  minor = v[7] - '0';
  return true;
}

bool HasToken(const std::vector<std::string>& values, std::string_view token) {
  for (const std::string& value : values) {
    // Each value is a comma list: "keep-alive, Close" is checked as "keep-alive" and then "Close".
    // Each element is trimmed of kListSpace and compared without regard to ASCII case.
    std::string_view rest = value;
    for (;;) {
      const size_t comma = rest.find(',');
      if (EqualFold(base::Trim(rest.substr(0, comma), kListSpace), token)) return true;
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return false;
}

base::Error ReadTransferEncoding(ParsedRequest& req, Framing& framing) {
  if (!req.headers.Has("Transfer-Encoding")) return {};
  const std::vector<std::string> raw = req.headers.GetKeyValues("Transfer-Encoding");
  // The header is removed before the version check, so an HTTP/1.0 request loses it too, and its
  // body falls back to the other framing rules.
  req.headers.Remove("Transfer-Encoding");
  // HTTP/1.0 has no transfer codings; the header is ignored there.
  if (req.proto_major < 1 || (req.proto_major == 1 && req.proto_minor == 0)) return {};
  // Only one Transfer-Encoding line is accepted, and its whole value must be "chunked", so "gzip,
  // chunked" on a single line is refused as unsupported.
  if (raw.size() != 1) return base::NewError("too many transfer encodings: " + QuoteList(raw));
  if (!EqualFold(raw[0], "chunked")) return base::Errorf("unsupported transfer encoding: %q", raw[0]);
  // The chunked coding overrides a length sent beside it.
  req.headers.Remove("Content-Length");
  framing.chunked = true;
  return {};
}

// A decimal length of at most 2^63 - 1.
bool ParseLength(std::string_view text, uint64_t& n) {
  constexpr uint64_t kMax = 9223372036854775807ull;
  n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // kMax is 2^63 - 1, and this test keeps n * 10 + digit within it without overflow. With n =
    // 922337203685477580, digit 7 gives exactly kMax, while digit 8 exceeds (kMax - 8) / 10 and
    // fails. Signs fail; leading zeros are fine, so "003" is 3.
    if (n > (kMax - digit) / 10) return false;
    n = n * 10 + digit;
  }
  return true;
}

base::Error ReadContentLength(ParsedRequest& req, Framing& framing) {
  const std::vector<std::string> lengths = req.headers.GetKeyValues("Content-Length");
  if (lengths.empty()) return {};
  const std::string first(base::Trim(lengths[0], kListSpace));
  // Every value must equal the first once trimmed. Equal duplicates such as "2" and "2" collapse
  // into one value below, while differing ones fail with the raw list.
  for (const std::string& other : lengths) {
    if (base::Trim(other, kListSpace) != first) {
      return base::NewError("http: message cannot contain multiple Content-Length headers; got " +
                            QuoteList(lengths));
    }
  }
  if (first.empty()) {
    req.headers.Remove("Content-Length");
    return {};
  }
  if (lengths.size() > 1) req.headers.SetKeyValue("Content-Length", first);
  if (!ParseLength(first, framing.length)) return base::Errorf("bad Content-Length %q", first);
  framing.has_length = true;
  return {};
}

// A copy of the request's "Pragma: no-cache" as "Cache-Control", for readers
// that only look at the latter.
void FixPragmaCacheControl(Headers& headers) {
  if (headers.GetKeyValues("Pragma").empty() || headers.GetKeyValue("Pragma") != "no-cache") return;
  if (!headers.Has("Cache-Control")) headers.SetKeyValue("Cache-Control", "no-cache");
}

// Without a length or the chunked coding the body is empty, unless the
// sender announced that the input ends with the request.
bool BodyRunsToEnd(const ParsedRequest& req) {
  const bool before_1_1 = req.proto_major < 1 || (req.proto_major == 1 && req.proto_minor == 0);
  return before_1_1 || HasToken(req.headers.GetKeyValues("Connection"), "close");
}

base::Error ReadFraming(ParsedRequest& req, const std::shared_ptr<BufferedSource>& in) {
  Framing framing;
  // Transfer-Encoding goes first because chunked framing drops Content-Length; the length is read
  // only when the body is not chunked.
  if (base::Error e = ReadTransferEncoding(req, framing)) return e;
  if (!framing.chunked) {
    if (base::Error e = ReadContentLength(req, framing)) return e;
  }
  if (framing.chunked) {
    req.body = std::make_shared<ChunkedSource>(in);
  } else if (framing.has_length) {
    req.body = framing.length == 0 ? EmptySource() : std::make_shared<LengthSource>(in, framing.length);
  } else {
    // A body that runs to the end is the buffered input itself: every byte after the blank line.
    req.body = BodyRunsToEnd(req) ? std::static_pointer_cast<ByteSource>(in) : EmptySource();
  }
  return {};
}

base::Error ReadHead(HeadReader& reader, ParsedRequest& req) {
  base::Result<std::string> line = reader.ReadLine();
  // A failure on the request line is returned unchanged, so empty input reports ErrEof and a
  // caller can tell it apart from a truncated request.
  if (line.error()) return line.error();
  if (!ParseRequestLine(line.value(), req)) return base::Errorf("malformed HTTP request %q", line.value());
  if (!ValidMethod(req.method)) return base::Errorf("invalid method %q", req.method);
  if (!ParseVersion(req.proto, req.proto_major, req.proto_minor)) {
    return base::Errorf("malformed HTTP version %q", req.proto);
  }
  // CONNECT names only an authority.
  const bool authority_only = req.method == "CONNECT" && req.target.substr(0, 1) != "/";
  base::Result<RequestUri> uri = ParseRequestUri(authority_only ? "http://" + req.target : req.target);
  if (uri.error()) return uri.error();
  req.uri = std::move(uri.value());
  if (authority_only) req.uri.scheme.clear();
  // Any end of input here follows a request line, so it becomes ErrUnexpectedEof. This includes a
  // request line cut off without "\n".
  if (base::Error e = reader.ReadHeaderBlock(req.headers)) return UnexpectedIfEof(e);
  if (req.headers.GetKeyValues("Host").size() > 1) return base::NewError("too many Host headers");
  return {};
}

}  // namespace

base::Result<ParsedRequest> ReadRequest(const std::shared_ptr<BufferedSource>& in, size_t max_head_bytes) {
  ParsedRequest out;
  // The reader borrows *in and charges the request line and headers against max_head_bytes. The
  // body sources made later hold `in` itself and read on from where the head ended.
  HeadReader reader(*in, max_head_bytes);
  RETURN_IF_ERROR(ReadHead(reader, out));
  FixPragmaCacheControl(out.headers);
  RETURN_IF_ERROR(ReadFraming(out, in));
  return out;
}

}  // namespace protocol::http
