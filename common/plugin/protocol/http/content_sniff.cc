/*
 * Guesses a Content-Type from at most the first kSniffLength bytes. DetectContentType skips
 * leading whitespace for the HTML, XML and text checks only, then tries signatures in a fixed
 * order: HTML tags, XML, PDF, PostScript, the masked binary table, MP4, WebM, Embedded OpenType
 * and the exact-prefix table, before a control-byte test picks plain text or octet-stream. The
 * first match wins, so the order decides overlaps.
 */
#include "common/plugin/protocol/http/content_sniff.h"

#include <array>
#include <cstdint>

namespace protocol::http {
namespace {

using namespace std::string_view_literals;

bool IsWhitespace(unsigned char c) { return c == '\t' || c == '\n' || c == '\x0c' || c == '\r' || c == ' '; }

// An HTML tag opener, case-insensitive, followed by a space or ">".
bool MatchesHtml(std::string_view data, std::string_view tag) {
  // One byte past the tag is required, so "<html" with nothing after it does not match.
  if (data.size() < tag.size() + 1) return false;
  for (size_t i = 0; i < tag.size(); ++i) {
    unsigned char d = data[i];
    const unsigned char t = tag[i];
    // Clearing bit 0x20 upper-cases an ASCII letter, so "<HtMl" matches "<HTML"; it is applied
    // only where the tag byte is an uppercase letter, so "!", "-" and digits compare exactly.
    if (t >= 'A' && t <= 'Z') d &= 0xDF;
    if (d != t) return false;
  }
  const char next = data[tag.size()];
  return next == ' ' || next == '>';
}

bool MatchesMasked(std::string_view data, std::string_view mask, std::string_view pattern) {
  // Only the pattern's length is checked, so mask must be at least as long as pattern.
  if (data.size() < pattern.size()) return false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    // A mask byte of 0x00 makes that position match any data byte, provided the pattern byte there
    // is 0x00; this is how the RIFF and FORM size fields are skipped.
    if ((static_cast<unsigned char>(data[i]) & static_cast<unsigned char>(mask[i])) !=
        static_cast<unsigned char>(pattern[i])) {
      return false;
    }
  }
  return true;
}

bool MatchesMp4(std::string_view data) {
  if (data.size() < 12) return false;
  const uint32_t box = static_cast<uint32_t>(static_cast<unsigned char>(data[0])) << 24 |
                       static_cast<uint32_t>(static_cast<unsigned char>(data[1])) << 16 |
                       static_cast<uint32_t>(static_cast<unsigned char>(data[2])) << 8 |
                       static_cast<uint32_t>(static_cast<unsigned char>(data[3]));
  // The first four bytes, big-endian, give the box size; the data must hold the whole box and the
  // size must be a multiple of 4, e.g. 0x18 is 24 bytes, covering the major brand at 8, its
  // version at 12 and compatible brands at 16 and 20.
  if (data.size() < box || box % 4 != 0 || data.substr(4, 4) != "ftyp") return false;
  for (size_t at = 8; at < box; at += 4) {
    if (at == 12) continue;  // the major brand's version
    // Any brand whose first three bytes are "mp4" counts, e.g. "mp42" at offset 8.
    if (data.substr(at, 3) == "mp4") return true;
  }
  return false;
}

bool LooksLikeText(std::string_view data) {
  for (unsigned char c : data) {
    // Bytes 0x00 to 0x08, 0x0B, 0x0E to 0x1A and 0x1C to 0x1F mark binary; tab, LF, FF, CR, ESC
    // (0x1B) and every byte from 0x20 up pass, so UTF-8 text passes.
    if (c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F)) return false;
  }
  return true;
}

struct Exact {
  std::string_view prefix;
  const char* type;
};

// Tags are written in uppercase, which the case folding in MatchesHtml relies on.
constexpr std::array kHtmlTags = {"<!DOCTYPE HTML"sv, "<HTML"sv, "<HEAD"sv, "<SCRIPT"sv, "<IFRAME"sv, "<H1"sv,
                                  "<DIV"sv,           "<FONT"sv, "<TABLE"sv, "<A"sv,     "<STYLE"sv,  "<TITLE"sv,
                                  "<B"sv,             "<BODY"sv, "<BR"sv,    "<P"sv,     "<!--"sv};

struct Masked {
  std::string_view mask;
  std::string_view pattern;
  const char* type;
};

// Tried in this order after the HTML, XML and document signatures.
constexpr std::array kBinary = {
    Masked{"\xFF\xFF\x00\x00"sv, "\xFE\xFF\x00\x00"sv, "text/plain; charset=utf-16be"},
    Masked{"\xFF\xFF\x00\x00"sv, "\xFF\xFE\x00\x00"sv, "text/plain; charset=utf-16le"},
    Masked{"\xFF\xFF\xFF\x00"sv, "\xEF\xBB\xBF\x00"sv, "text/plain; charset=utf-8"},
    Masked{"\xFF\xFF\xFF\xFF"sv, "\x00\x00\x01\x00"sv, "image/x-icon"},
    Masked{"\xFF\xFF\xFF\xFF"sv, "\x00\x00\x02\x00"sv, "image/x-icon"},
    Masked{"\xFF\xFF"sv, "BM"sv, "image/bmp"},
    Masked{"\xFF\xFF\xFF\xFF\xFF\xFF"sv, "GIF87a"sv, "image/gif"},
    Masked{"\xFF\xFF\xFF\xFF\xFF\xFF"sv, "GIF89a"sv, "image/gif"},
    Masked{"\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"sv, "RIFF\x00\x00\x00\x00WEBPVP"sv, "image/webp"},
    Masked{"\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"sv, "\x89PNG\x0D\x0A\x1A\x0A"sv, "image/png"},
    Masked{"\xFF\xFF\xFF"sv, "\xFF\xD8\xFF"sv, "image/jpeg"},
    Masked{"\xFF\xFF\xFF\xFF"sv, ".snd"sv, "audio/basic"},
    Masked{"\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "FORM\x00\x00\x00\x00" "AIFF"sv, "audio/aiff"},
    Masked{"\xFF\xFF\xFF"sv, "ID3"sv, "audio/mpeg"},
    Masked{"\xFF\xFF\xFF\xFF\xFF"sv, "OggS\x00"sv, "application/ogg"},
    Masked{"\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"sv, "MThd\x00\x00\x00\x06"sv, "audio/midi"},
    Masked{"\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "RIFF\x00\x00\x00\x00" "AVI "sv, "video/avi"},
    Masked{"\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "RIFF\x00\x00\x00\x00WAVE"sv, "audio/wave"},
};

// Compared byte for byte from the start of data with no mask, and only once every masked
// signature, MP4, WebM and Embedded OpenType have failed.
constexpr std::array kLater = {
    Exact{"\x00\x01\x00\x00"sv, "font/ttf"},
    Exact{"OTTO"sv, "font/otf"},
    Exact{"ttcf"sv, "font/collection"},
    Exact{"wOFF"sv, "font/woff"},
    Exact{"wOF2"sv, "font/woff2"},
    Exact{"\x1F\x8B\x08"sv, "application/x-gzip"},
    Exact{"PK\x03\x04"sv, "application/zip"},
    Exact{"Rar!\x1A\x07\x00"sv, "application/x-rar-compressed"},
    Exact{"Rar!\x1A\x07\x01\x00"sv, "application/x-rar-compressed"},
    Exact{"\x00\x61\x73\x6D"sv, "application/wasm"},
};

bool IsEmbeddedOpenType(std::string_view data) {
  // 34 zero mask bytes let the first 34 bytes be anything, and "LP" must sit at offsets 34 and 35,
  // so the data needs at least 36 bytes.
  static const std::string mask = std::string(34, '\x00') + "\xFF\xFF";
  static const std::string pattern = std::string(34, '\x00') + "LP";
  return MatchesMasked(data, mask, pattern);
}

}  // namespace

std::string DetectContentType(std::string_view data) {
  // substr stops at the data's size, so shorter input is used whole.
  data = data.substr(0, kSniffLength);
  size_t first = 0;
  while (first < data.size() && IsWhitespace(data[first])) ++first;
  const std::string_view text = data.substr(first);

  for (std::string_view tag : kHtmlTags) {
    if (MatchesHtml(text, tag)) return "text/html; charset=utf-8";
  }
  if (text.substr(0, 5) == "<?xml") return "text/xml; charset=utf-8";
  // From here the signatures test data, not text, so leading whitespace keeps them from matching.
  if (data.substr(0, 5) == "%PDF-") return "application/pdf";
  if (data.substr(0, 11) == "%!PS-Adobe-") return "application/postscript";
  for (const Masked& sig : kBinary) {
    if (MatchesMasked(data, sig.mask, sig.pattern)) return sig.type;
  }
  if (MatchesMp4(data)) return "video/mp4";
  if (data.substr(0, 4) == "\x1A\x45\xDF\xA3"sv) return "video/webm";
  if (IsEmbeddedOpenType(data)) return "application/vnd.ms-fontobject";
  for (const Exact& sig : kLater) {
    if (data.substr(0, sig.prefix.size()) == sig.prefix) return sig.type;
  }
  // Only the bytes after leading whitespace are tested; an empty or all-whitespace input passes
  // and is reported as plain text.
  if (LooksLikeText(text)) return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

}  // namespace protocol::http
