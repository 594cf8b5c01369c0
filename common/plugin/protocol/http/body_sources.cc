#include "common/plugin/protocol/http/body_sources.h"

#include <algorithm>

#include "common/plugin/protocol/http/head_reader.h"
#include "common/plugin/protocol/http/read_errors.h"

namespace protocol::http {
namespace {

// A chunk-size line, with its extensions, must stay below this.
constexpr size_t kMaxChunkLine = 4096;
// Framing bytes allowed beyond 16 per chunk plus twice its data.
constexpr int64_t kMaxExcess = 16 * 1024;

base::Result<uint64_t> ParseHexSize(std::string_view v) {
  if (v.empty()) return base::NewError("empty hex number for chunk length");
  uint64_t n = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    const char c = v[i];
    uint64_t digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else
      return base::NewError("invalid byte in chunk length");
    if (i == 16) return base::NewError("http chunk length too large");
    n = n << 4 | digit;
  }
  return n;
}

base::Error EndError(const BufferedSource& in) { return in.error() ? in.error() : ErrUnexpectedEof(); }

}  // namespace

base::Result<size_t> LengthSource::Read(char* buf, size_t len) {
  if (left_ == 0 || len == 0) return 0;
  base::Result<size_t> got = in_->Read(buf, static_cast<size_t>(std::min<uint64_t>(len, left_)));
  if (got.error()) return got;
  if (got.value() == 0) return ErrUnexpectedEof();
  left_ -= got.value();
  return got;
}

bool ChunkedSource::ChunkHeaderBuffered() const {
  return in_->buffered().find('\n') != std::string_view::npos;
}

base::Error ChunkedSource::ReadChunkEnd() {
  const std::string_view two = in_->Peek(2);
  if (two.size() < 2) return EndError(*in_);
  if (two.substr(0, 2) != "\r\n") return base::NewError("malformed chunked encoding");
  in_->Consume(2);
  check_end_ = false;
  return {};
}

void ChunkedSource::BeginChunk() {
  const std::string_view avail = in_->Peek(kMaxChunkLine);
  const size_t newline = avail.find('\n');
  if (newline == std::string_view::npos || newline + 1 >= kMaxChunkLine) {
    const bool too_long = newline != std::string_view::npos || avail.size() >= kMaxChunkLine;
    error_ = too_long ? base::NewError("header line too long") : EndError(*in_);
    return;
  }
  std::string_view size_text = avail.substr(0, newline);
  while (!size_text.empty() && std::string_view(" \t\r").find(size_text.back()) != std::string_view::npos) {
    size_text.remove_suffix(1);
  }
  size_text = size_text.substr(0, size_text.find(';'));  // extensions are ignored
  base::Result<uint64_t> size = ParseHexSize(size_text);
  // The whole line counts, extensions included, plus the CR LF after the data.
  const int64_t framing = static_cast<int64_t>(newline + 1) + 2;
  in_->Consume(newline + 1);
  if (size.error()) {
    error_ = size.error();
    return;
  }
  left_ = size.value();
  // Small chunks may not carry arbitrary amounts of extensions; a chunk of
  // 16 KiB or more pays for any framing that can have accumulated.
  excess_ += framing;
  excess_ = left_ >= static_cast<uint64_t>(kMaxExcess) ? 0 : std::max<int64_t>(0, excess_ - 16 - 2 * static_cast<int64_t>(left_));
  if (excess_ > kMaxExcess) {
    error_ = base::NewError("chunked encoding contains too much non-data");
    return;
  }
  if (left_ == 0) {
    done_ = true;
    error_ = ReadTrailer();
  }
}

base::Error ChunkedSource::ReadTrailer() {
  std::string_view start = in_->Peek(2);
  if (start.substr(0, 2) == "\r\n") {
    in_->Consume(2);
    return {};
  }
  const base::Error eof = base::NewError("http: unexpected EOF reading trailer");
  if (start.size() < 2) return eof;
  // The trailer must end within one buffer, so that it cannot grow without bound.
  for (;;) {
    const std::string_view avail = in_->buffered();
    if (avail.find("\r\n\r\n") != std::string_view::npos) break;
    if (avail.size() >= in_->capacity() || !in_->Fill()) {
      return base::NewError("http: suspiciously long trailer after chunked body");
    }
  }
  Headers dropped;
  HeadReader reader(*in_, in_->capacity());
  base::Error error = reader.ReadHeaderBlock(dropped);
  return error.Is(ErrEof()) ? eof : error;
}

base::Result<size_t> ChunkedSource::Read(char* buf, size_t len) {
  size_t n = 0;
  while (!error_ && !done_) {
    if (check_end_) {
      // Hand over what has arrived rather than wait for the chunk's end.
      if (n > 0 && in_->buffered().size() < 2) break;
      if (base::Error e = ReadChunkEnd()) {
        error_ = e;
        break;
      }
    }
    if (left_ == 0) {
      if (n > 0 && !ChunkHeaderBuffered()) break;
      BeginChunk();
      continue;
    }
    if (len == n) break;
    base::Result<size_t> got = in_->Read(buf + n, static_cast<size_t>(std::min<uint64_t>(len - n, left_)));
    if (got.error() || got.value() == 0) {
      error_ = got.error() ? got.error() : ErrUnexpectedEof();
      break;
    }
    n += got.value();
    left_ -= got.value();
    check_end_ = left_ == 0;
  }
  // Bytes first; the error (none at the end of the body) with the next read.
  if (n > 0 || !error_) return n;
  return error_;
}

}  // namespace protocol::http
