#pragma once
// Byte sources for tests: input served in small pieces, and input that
// records whether it was read past a point.

#include <algorithm>
#include <string>

#include "common/plugin/protocol/byte_stream.h"

namespace protocol::http::testing {

// Serves `bytes` at most `piece` bytes per read, then ends (or fails with
// `error` when one is given).
class PieceSource final : public ByteSource {
 public:
  PieceSource(std::string bytes, size_t piece, std::string error = {})
      : bytes_(std::move(bytes)), piece_(piece), error_(std::move(error)) {}

  base::Result<size_t> Read(char* buf, size_t len) override {
    ++reads_;
    if (offset_ == bytes_.size()) {
      if (error_.empty()) return size_t{0};
      return base::NewError(error_);
    }
    const size_t n = std::min({len, piece_, bytes_.size() - offset_});
    bytes_.copy(buf, n, offset_);
    offset_ += n;
    return n;
  }
  // Bytes handed out so far.
  size_t offset() const { return offset_; }
  int reads() const { return reads_; }

 private:
  std::string bytes_;
  size_t piece_;
  std::string error_;
  size_t offset_ = 0;
  int reads_ = 0;
};

}  // namespace protocol::http::testing
