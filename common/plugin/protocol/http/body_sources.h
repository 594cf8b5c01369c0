#pragma once
// Message bodies that stream from the buffered input after the head.

#include <cstdint>
#include <memory>

#include "common/plugin/protocol/byte_stream.h"
#include "common/plugin/protocol/http/buffered_source.h"

namespace protocol::http {

// Exactly `length` bytes; an earlier end of input is ErrUnexpectedEof().
class LengthSource final : public ByteSource {
 public:
  LengthSource(std::shared_ptr<BufferedSource> in, uint64_t length) : in_(std::move(in)), left_(length) {}
  base::Result<size_t> Read(char* buf, size_t len) override;

 private:
  std::shared_ptr<BufferedSource> in_;
  uint64_t left_;
};

// The chunked transfer coding, decoded; the trailer is read and dropped.
class ChunkedSource final : public ByteSource {
 public:
  explicit ChunkedSource(std::shared_ptr<BufferedSource> in) : in_(std::move(in)) {}
  base::Result<size_t> Read(char* buf, size_t len) override;

 private:
  void BeginChunk();
  base::Error ReadChunkEnd();
  base::Error ReadTrailer();
  bool ChunkHeaderBuffered() const;

  std::shared_ptr<BufferedSource> in_;
  uint64_t left_ = 0;       // bytes left in the current chunk
  bool check_end_ = false;  // the CR LF after a chunk's data is due
  bool done_ = false;       // the last chunk and the trailer have been read
  int64_t excess_ = 0;      // framing bytes beyond what the data allows
  base::Error error_;
};

}  // namespace protocol::http
