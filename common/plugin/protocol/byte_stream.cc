#include "common/plugin/protocol/byte_stream.h"

#include <algorithm>
#include <cstring>

namespace protocol {

base::Result<std::string> ReadAll(ByteSource& source) {
  base::Result<std::string> out;
  char buf[8192];
  for (;;) {
    base::Result<size_t> got = source.Read(buf, sizeof buf);
    if (got.error) {
      out.error = got.error;
      return out;
    }
    if (got.value == 0) return out;
    out.value.append(buf, got.value);
  }
}

base::Result<size_t> StringSource::Read(char* buf, size_t len) {
  const size_t n = std::min(len, bytes_.size() - offset_);
  if (n > 0) std::memcpy(buf, bytes_.data() + offset_, n);
  offset_ += n;
  return {n, {}};
}

base::Error StringSink::Write(std::string_view bytes) {
  bytes_.append(bytes);
  return {};
}

std::shared_ptr<ByteSource> EmptySource() { return std::make_shared<StringSource>(std::string()); }

std::shared_ptr<ByteSource> MakeStringSource(std::string bytes) {
  return std::make_shared<StringSource>(std::move(bytes));
}

}  // namespace protocol
