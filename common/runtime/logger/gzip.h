#pragma once
// gzip members whose deflate data is made of stored (uncompressed) blocks:
// any gzip reader accepts them, with no compression library to link.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/base/error.h"

namespace logger {

uint32_t Crc32(uint32_t crc, std::string_view bytes);

// Streams the gzip form of whatever is written to it into `out`.
class GzipStoredEncoder {
 public:
  explicit GzipStoredEncoder(std::string& out);
  // Appends `bytes` (at most 65535 bytes per call make one block each).
  void Append(std::string_view bytes);
  // Writes the final block and the trailer.
  void Finish();

 private:
  std::string& out_;
  uint32_t crc_ = 0;
  uint32_t size_ = 0;
};

// Writes `dst` as the gzip form of `src`; `src` is left in place.
base::Error GzipFile(const std::filesystem::path& src, const std::filesystem::path& dst);

}  // namespace logger
