/*
 * Parses an HTTP-style header block from a BufferedSource into Headers. ReadHeaderBlock rejects a
 * block that starts with a space or tab, then reads one logical line at a time with
 * ReadContinuedLine, which joins continuation lines that begin with a space or tab, and hands each
 * to AddHeaderLine until an empty line ends the block. remaining_ is one byte budget that ReadLine
 * and SkipSpace share across the whole block; overrunning it yields ErrHeadTooLarge().
 */
#include "common/plugin/protocol/http/head_reader.h"

#include "common/base/format.h"
#include "common/base/strings.h"
#include "common/plugin/protocol/http/read_errors.h"

namespace protocol::http {
namespace {

// The white space around a header line and its continuations.
constexpr std::string_view kLineSpace = " \t\n\r";

// Field values may hold tabs, visible characters and bytes above 0x7F.
bool IsValueByte(unsigned char c) { return c == '\t' || (c >= 0x20 && c != 0x7F); }

base::Error Malformed(std::string_view line) {
  return base::NewError("malformed MIME header line: " + std::string(line));
}

// Canonical form of a name made only of token bytes.
std::string Canonicalize(std::string_view name) {
  std::string out(name);
  bool upper = true;
  for (char& c : out) {
    // Upper-cases the first byte and each byte after "-" and lower-cases the rest: "x-request-ID"
    // becomes "X-Request-Id".
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    else if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    upper = c == '-';
  }
  return out;
}

}  // namespace

bool IsTokenByte(unsigned char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string CanonicalHeaderKey(std::string_view name) {
  for (unsigned char c : name) {
    // A name with any non-token byte is returned unchanged rather than canonicalized.
    if (!IsTokenByte(c)) return std::string(name);
  }
  return Canonicalize(name);
}

base::Result<std::string> HeadReader::ReadLine() {
  std::string line;
  for (;;) {
    const std::string_view avail = in_.buffered();
    if (avail.empty()) {
      if (in_.Fill()) continue;
      // At end of input a partial line without a newline is still returned; only an empty line
      // yields the source's error or ErrEof().
      if (!line.empty()) return line;
      return in_.error() ? in_.error() : ErrEof();
    }
    const size_t newline = avail.find('\n');
    const size_t take = newline == std::string_view::npos ? avail.size() : newline + 1;
    // Each piece, newline included, is charged to remaining_ before it is taken; e.g. with 10
    // bytes left, a 12-byte line fails here.
    if (take > remaining_) return ErrHeadTooLarge();
    remaining_ -= take;
    line.append(avail.substr(0, take));
    in_.Consume(take);
    if (newline != std::string_view::npos) {
      line.pop_back();
      // Drops the LF and, if present, one CR before it, so both CR LF and bare LF endings work.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
  }
}

size_t HeadReader::SkipSpace() {
  size_t n = 0;
  for (;;) {
    const std::string_view avail = in_.Peek(1);
    if (avail.empty() || (avail[0] != ' ' && avail[0] != '\t')) return n;
    if (remaining_ == 0) return n;  // the next ReadLine reports the bound
    --remaining_;
    in_.Consume(1);
    ++n;
  }
}

base::Result<std::string> HeadReader::ReadContinuedLine() {
  base::Result<std::string> first = ReadLine();
  // An empty first line marks the end of the block and is passed up unchanged, as are errors.
  if (first.error() || first.value().empty()) return first;
  if (first.value().find(':') == std::string::npos) {
    return base::Errorf("malformed MIME header: missing colon: %q", first.value());
  }
  std::string joined(base::Trim(first.value(), kLineSpace));
  // Each continuation is trimmed and joined with one space, e.g. "A: x" followed by " y" gives "A:
  // x y".
  while (SkipSpace() > 0) {
    base::Result<std::string> more = ReadLine();
    if (more.error()) {
      // The bound is a hard stop; other failures surface on the next line.
      if (more.error().Is(ErrHeadTooLarge())) return more.error();
      break;
    }
    joined += ' ';
    joined += base::Trim(more.value(), kLineSpace);
  }
  return joined;
}

base::Error HeadReader::AddHeaderLine(const std::string& line, Headers& out) {
  const size_t colon = line.find(':');
  // ReadContinuedLine has already rejected lines without a colon, so colon is a valid index here.
  const std::string_view name(line.data(), colon);
  const std::string_view value = std::string_view(line).substr(colon + 1);
  if (name.empty()) return Malformed(line);
  // A space before the colon is tolerated, but such a name is kept as sent.
  bool has_space = false;
  for (unsigned char c : name) {
    if (c == ' ') has_space = true;
    else if (!IsTokenByte(c)) return Malformed(line);
  }
  for (unsigned char c : value) {
    if (!IsValueByte(c)) return Malformed(line);
  }
  // Canonical names let the exact-compare lookups in Headers find "content-type" as
  // "Content-Type".
  const std::string key = has_space ? std::string(name) : Canonicalize(name);
  // Leading spaces and tabs after the colon are dropped; trailing ones were already trimmed from
  // the whole line.
  const size_t start = value.find_first_not_of(" \t");
  // AddKeyValue appends, so a repeated header name collects its values in arrival order.
  out.AddKeyValue(key, start == std::string_view::npos ? std::string() : std::string(value.substr(start)));
  return {};
}

base::Error HeadReader::ReadHeaderBlock(Headers& out) {
  const std::string_view first = in_.Peek(1);
  // Peek(1) is empty at end of input; the loop below then reports that through ReadLine.
  if (!first.empty() && (first[0] == ' ' || first[0] == '\t')) {
    base::Result<std::string> line = ReadLine();
    if (line.error()) return line.error();
    return base::NewError("malformed MIME header initial line: " + line.value());
  }
  for (;;) {
    base::Result<std::string> line = ReadContinuedLine();
    if (line.error()) return line.error();
    if (line.value().empty()) return {};
    if (base::Error error = AddHeaderLine(line.value(), out)) return error;
  }
}

}  // namespace protocol::http
