#pragma once
// Line and header-block reading for HTTP/1.x heads, with a byte budget so
// that hostile input cannot make the head grow without bound.

#include <string>
#include <string_view>

#include "common/base/error.h"
#include "common/plugin/protocol/headers.h"
#include "common/plugin/protocol/http/buffered_source.h"

namespace protocol::http {

// Header names in canonical form: the first letter and every letter after
// "-" in upper case, the rest in lower case. A name holding a byte that is
// not a token character is returned unchanged.
std::string CanonicalHeaderKey(std::string_view name);
// Token characters of HTTP (header names, methods).
bool IsTokenByte(unsigned char c);

class HeadReader {
 public:
  // `budget` is the number of bytes the reader may consume in all.
  HeadReader(BufferedSource& in, size_t budget) : in_(in), remaining_(budget) {}

  // One line without its "\n" or "\r\n". A last line cut off by the end of
  // input is returned as it is; after it the end reads as ErrEof().
  base::Result<std::string> ReadLine();
  // Header lines up to the blank line, appended to `out` in order.
  base::Error ReadHeaderBlock(Headers& out);

 private:
  // A header line joined with its continuation lines, trimmed.
  base::Result<std::string> ReadContinuedLine();
  // Consumes spaces and tabs; returns how many.
  size_t SkipSpace();
  base::Error AddHeaderLine(const std::string& line, Headers& out);

  BufferedSource& in_;
  size_t remaining_;
};

}  // namespace protocol::http
