#pragma once
// Byte streams between the plugin and the agent: a source that is read in
// pieces and a sink that takes whole writes.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "common/base/error.h"

namespace protocol {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `len` bytes into `buf`. Zero bytes without an error means the
  // stream has ended; a source returns data and its error in separate calls.
  virtual base::Result<size_t> Read(char* buf, size_t len) = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all of `bytes` or returns why not.
  virtual base::Error Write(std::string_view bytes) = 0;
};

// Reads `source` to its end.
base::Result<std::string> ReadAll(ByteSource& source);
// Reads `source` to its end onto `out`, which keeps the bytes read before an
// error.
base::Error AppendAll(ByteSource& source, std::string* out);

// A source over bytes held in memory.
class StringSource final : public ByteSource {
 public:
  explicit StringSource(std::string bytes) : bytes_(std::move(bytes)) {}
  base::Result<size_t> Read(char* buf, size_t len) override;

 private:
  std::string bytes_;
  size_t offset_ = 0;
};

// A sink that keeps everything written to it.
class StringSink final : public ByteSink {
 public:
  base::Error Write(std::string_view bytes) override;
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// A source that has ended before its first byte.
std::shared_ptr<ByteSource> EmptySource();
std::shared_ptr<ByteSource> MakeStringSource(std::string bytes);

}  // namespace protocol
