#pragma once
// A buffered reader over a byte source: the request head is parsed from its
// buffer and the body streams on from the same buffer.

#include <memory>
#include <string>
#include <string_view>

#include "common/base/error.h"
#include "common/plugin/protocol/byte_stream.h"

namespace protocol::http {

class BufferedSource final : public ByteSource {
 public:
  static constexpr size_t kDefaultSize = 4096;

  explicit BufferedSource(std::shared_ptr<ByteSource> source, size_t size = kDefaultSize);

  size_t capacity() const { return buffer_.size(); }
  // The bytes read from the source and not consumed yet.
  std::string_view buffered() const { return {buffer_.data() + begin_, end_ - begin_}; }
  void Consume(size_t n) { begin_ += n; }
  // True once the source has ended (its error, if any, is in error()).
  bool ended() const { return ended_; }
  const base::Error& error() const { return error_; }

  // Reads once from the source into free buffer space. Returns false when
  // nothing more can arrive (end or error) and nothing was added.
  bool Fill();
  // Fills until at least `n` bytes (at most the capacity) are buffered or
  // the source ends; returns what is buffered.
  std::string_view Peek(size_t n);

  base::Result<size_t> Read(char* buf, size_t len) override;

 private:
  std::shared_ptr<ByteSource> source_;
  std::string buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool ended_ = false;
  base::Error error_;
};

}  // namespace protocol::http
