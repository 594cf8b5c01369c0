/*
 * Implements BufferedSource: the range [begin_, end_) of a fixed buffer holds unread bytes. Fill
 * slides that range to the front before one read from the wrapped source, Peek fills until enough
 * bytes show, and Read serves from the buffer and refills only when it is empty.
 */
#include "common/plugin/protocol/http/buffered_source.h"

#include <algorithm>
#include <cstring>

namespace protocol::http {

BufferedSource::BufferedSource(std::shared_ptr<ByteSource> source, size_t size)
    : source_(std::move(source)), buffer_(std::max<size_t>(size, 16), '\0') {}

bool BufferedSource::Fill() {
  if (ended_) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  // A full buffer reports true without reading, so Peek caps n at the buffer size to end its loop.
  if (end_ == buffer_.size()) return true;
  base::Result<size_t> got = source_->Read(buffer_.data() + end_, buffer_.size() - end_);
  // The first zero-byte read or error sets ended_, and every later Fill returns false without
  // reading again.
  if (got.error() || got.value() == 0) {
    ended_ = true;
    error_ = got.error();
    return false;
  }
  end_ += std::min(got.value(), buffer_.size() - end_);
  return true;
}

std::string_view BufferedSource::Peek(size_t n) {
  n = std::min(n, buffer_.size());
  while (end_ - begin_ < n && Fill()) {
  }
  return buffered();
}

base::Result<size_t> BufferedSource::Read(char* buf, size_t len) {
  if (len == 0) return 0;
  if (begin_ == end_ && !Fill()) {
    if (!error_) return size_t{0};  // the end
    return error_;
  }
  const size_t n = std::min(len, end_ - begin_);
  std::memcpy(buf, buffer_.data() + begin_, n);
  begin_ += n;
  return n;
}

}  // namespace protocol::http
