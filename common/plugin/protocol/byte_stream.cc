/*
 * Implements the byte stream helpers: AppendAll drains a source in 8 KiB reads until a read
 * returns zero bytes, ReadAll runs it into a fresh string, and the in-memory source and sink copy
 * bytes out of and into one held string.
 */
#include "common/plugin/protocol/byte_stream.h"

#include <algorithm>
#include <cstring>

#include "common/base/status_macros.h"

namespace protocol {

base::Result<std::string> ReadAll(ByteSource& source) {
  std::string out;
  RETURN_IF_ERROR(AppendAll(source, &out));
  return out;
}

base::Error AppendAll(ByteSource& source, std::string* out) {
  char buf[8192];
  for (;;) {
    ASSIGN_OR_RETURN(const size_t got, source.Read(buf, sizeof buf));
    if (got == 0) return {};
    // Bytes are appended before the next Read, so an error returned by ASSIGN_OR_RETURN leaves
    // everything read so far in out.
    out->append(buf, got);
  }
}

base::Result<size_t> StringSource::Read(char* buf, size_t len) {
  // offset_ never passes bytes_.size(), so the subtraction cannot wrap; once all bytes are read n
  // is 0, which callers take as the end.
  const size_t n = std::min(len, bytes_.size() - offset_);
  if (n > 0) std::memcpy(buf, bytes_.data() + offset_, n);
  offset_ += n;
  return n;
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
