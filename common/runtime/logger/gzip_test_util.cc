/*
 * Inflates a gzip member with zlib and reports each failure as a text starting with "!", so a
 * failure can never equal the expected data.
 */
#include "common/runtime/logger/gzip_test_util.h"

#include <zlib.h>

#include <fstream>
#include <sstream>

namespace logger {

std::string Gunzip(std::string_view gz) {
  z_stream s{};
  // Adding 16 to the window bits makes zlib expect and check the gzip header and trailer.
  if (inflateInit2(&s, 16 + MAX_WBITS) != Z_OK) return "!init";
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  s.avail_in = static_cast<uInt>(gz.size());
  std::string out;
  char buf[4096];
  int rc;
  do {
    s.next_out = reinterpret_cast<Bytef*>(buf);
    s.avail_out = sizeof buf;
    rc = inflate(&s, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&s);
      return "!inflate " + std::to_string(rc);
    }
    out.append(buf, sizeof buf - s.avail_out);
  } while (rc != Z_STREAM_END);
  // Input left over after the member's end counts as a failure.
  const bool trailing = s.avail_in != 0;
  inflateEnd(&s);
  return trailing ? "!trailing bytes" : out;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace logger
