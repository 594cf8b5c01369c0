/*
 * Produces gzip output without compressing. The output is a fixed header, then the input cut into
 * stored deflate blocks of at most 65535 bytes, then an empty final block, then the CRC and length
 * of the input. GzipStoredEncoder keeps the running CRC and size while Append writes blocks
 * straight into the caller's string; Finish must follow the last Append. GzipFile feeds a file
 * through the encoder chunk by chunk and writes the encoded text to disk after each full chunk.
 */
#include "common/runtime/logger/gzip.h"

#include <array>
#include <algorithm>
#include <fstream>

#include "common/runtime/logger/fs_path.h"

namespace logger {
namespace {

// A stored block's length field is 16 bits, so no block can hold more.
constexpr size_t kMaxStoredBlock = 65535;

std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    // Each entry is the remainder of one byte value after eight shift-and-xor steps, so Crc32 can
    // handle one byte per lookup.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

void AppendLe32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The header byte comes first, then LEN and its one's complement, each low byte first; a reader
// checks that the two agree.
void AppendStoredBlock(std::string& out, std::string_view bytes, bool final) {
  const auto len = static_cast<uint16_t>(bytes.size());
  out += static_cast<char>(final ? 0x01 : 0x00);  // BFINAL, BTYPE 00 (stored)
  out += static_cast<char>(len & 0xFF);
  out += static_cast<char>(len >> 8);
  out += static_cast<char>(~len & 0xFF);
  out += static_cast<char>((~len >> 8) & 0xFF);
  out.append(bytes);
}

}  // namespace

uint32_t Crc32(uint32_t crc, std::string_view bytes) {
  static const std::array<uint32_t, 256> table = MakeCrcTable();
  // Inverting on entry and on exit lets a returned value be passed back in: the CRC of "1234"
  // followed by "56789" equals the CRC of "123456789".
  crc = ~crc;
  for (unsigned char b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

GzipStoredEncoder::GzipStoredEncoder(std::string& out) : out_(out) {
  // Magic, deflate, no flags, no time stamp, no extra flags, unknown OS.
  static constexpr char kHeader[] = {'\x1f', '\x8b', 8, 0, 0, 0, 0, 0, 0, '\xff'};
  out_.append(kHeader, sizeof kHeader);
}

void GzipStoredEncoder::Append(std::string_view bytes) {
  crc_ = Crc32(crc_, bytes);
  // The count wraps past 4 GiB, matching the trailer field, which holds the size modulo 2^32.
  size_ += static_cast<uint32_t>(bytes.size());
  while (!bytes.empty()) {
    // For 70000 bytes this writes blocks of 65535 and 4465; empty input adds no block and leaves
    // the CRC unchanged.
    const size_t n = std::min(bytes.size(), kMaxStoredBlock);
    AppendStoredBlock(out_, bytes.substr(0, n), false);
    bytes.remove_prefix(n);
  }
}

void GzipStoredEncoder::Finish() {
  // An empty block marked final ends the deflate data even when no block came before it.
  AppendStoredBlock(out_, {}, true);
  AppendLe32(out_, crc_);
  AppendLe32(out_, size_);
}

base::Error GzipFile(const std::filesystem::path& src, const std::filesystem::path& dst) {
  std::ifstream in(src, std::ios::binary);
  if (!in) return base::NewError("failed to open log file: " + PathText(src));
  std::ofstream out(dst, std::ios::binary | std::ios::trunc);
  if (!out) return base::NewError("failed to open compressed log file: " + PathText(dst));
  std::string chunk(kMaxStoredBlock, '\0');
  std::string encoded;
  GzipStoredEncoder encoder(encoded);
  for (;;) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const auto got = static_cast<size_t>(in.gcount());
    if (got > 0) encoder.Append(std::string_view(chunk.data(), got));
    // A short read means end of file or a failure; the partial chunk stays in `encoded` and is
    // written together with the trailer.
    if (got < chunk.size()) break;
    out.write(encoded.data(), static_cast<std::streamsize>(encoded.size()));
    encoded.clear();
  }
  if (in.bad()) return base::NewError("failed to read log file: " + PathText(src));
  encoder.Finish();
  out.write(encoded.data(), static_cast<std::streamsize>(encoded.size()));
  out.close();
  // A stream's failure state persists, so this one check after close also covers every earlier
  // write.
  if (!out) return base::NewError("failed to write compressed log file: " + PathText(dst));
  return {};
}

}  // namespace logger
