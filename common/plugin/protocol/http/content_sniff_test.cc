/*
 * Checks DetectContentType against pairs of input bytes and expected type, covering plain text,
 * HTML and XML after leading whitespace, byte-order marks, images, audio, video, fonts and
 * archives, and that bytes past the 512th are ignored.
 */
#include "common/plugin/protocol/http/content_sniff.h"

#include <gtest/gtest.h>

namespace protocol::http {
namespace {

using namespace std::string_literals;

class ContentSniffTest : public ::testing::TestWithParam<std::pair<std::string, std::string>> {};

TEST_P(ContentSniffTest, Detects) { EXPECT_EQ(DetectContentType(GetParam().first), GetParam().second); }

// "<pre>" is plain text because "<P" must be followed by a space or ">", "<html" with no next byte
// fails the one-byte lookahead, "a\x1b" "b" is text since ESC is allowed while 0x01 is not, and
// the empty input counts as text. Literals are split where a hex escape would otherwise swallow
// the next letter.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContentSniffTest,
    ::testing::Values(std::pair{""s, "text/plain; charset=utf-8"s},
                      std::pair{"plain words\r\n\tand tabs"s, "text/plain; charset=utf-8"s},
                      std::pair{"{\"patches\":[]}"s, "text/plain; charset=utf-8"s},
                      std::pair{"\xC3\xA9t\xC3\xA9"s, "text/plain; charset=utf-8"s},
                      std::pair{"a\x1b" "b"s, "text/plain; charset=utf-8"s},
                      std::pair{"a\x01" "b"s, "application/octet-stream"s},
                      std::pair{" \n<!doctype html>"s, "text/html; charset=utf-8"s},
                      std::pair{"<HtMl>"s, "text/html; charset=utf-8"s},
                      std::pair{"<p "s, "text/html; charset=utf-8"s},
                      std::pair{"<pre>"s, "text/plain; charset=utf-8"s},
                      std::pair{"<!-- c -->"s, "text/html; charset=utf-8"s},
                      std::pair{"<html"s, "text/plain; charset=utf-8"s},
                      std::pair{"\t<?xml version"s, "text/xml; charset=utf-8"s},
                      std::pair{"%PDF-1.7"s, "application/pdf"s},
                      std::pair{"%!PS-Adobe-3.0"s, "application/postscript"s},
                      std::pair{"\xFE\xFF\x00\x41"s, "text/plain; charset=utf-16be"s},
                      std::pair{"\xFF\xFE\x41\x00"s, "text/plain; charset=utf-16le"s},
                      std::pair{"\xEF\xBB\xBFhi"s, "text/plain; charset=utf-8"s},
                      std::pair{"\x89PNG\r\n\x1A\n...."s, "image/png"s},
                      std::pair{"GIF89a"s, "image/gif"s},
                      std::pair{"\xFF\xD8\xFF\xE0"s, "image/jpeg"s},
                      std::pair{"BMxx"s, "image/bmp"s},
                      std::pair{"RIFF\x01\x02\x03\x04WEBPVP8 "s, "image/webp"s},
                      std::pair{"RIFF\x01\x02\x03\x04WAVEfmt "s, "audio/wave"s},
                      std::pair{"ID3\x03"s, "audio/mpeg"s},
                      std::pair{"OggS\x00\x02"s, "application/ogg"s},
                      std::pair{"\x00\x00\x00\x18" "ftypmp42\x00\x00\x00\x00mp42isom"s, "video/mp4"s},
                      std::pair{"\x1A\x45\xDF\xA3"s, "video/webm"s},
                      std::pair{"wOFF"s, "font/woff"s},
                      std::pair{"\x1F\x8B\x08\x00"s, "application/x-gzip"s},
                      std::pair{"PK\x03\x04"s, "application/zip"s},
                      std::pair{"Rar!\x1A\x07\x01\x00"s, "application/x-rar-compressed"s},
                      std::pair{"\x00" "asm\x01"s, "application/wasm"s},
                      std::pair{std::string(34, '\0') + "LP"s, "application/vnd.ms-fontobject"s}));

TEST(ContentSniffTest, OnlyTheFirst512BytesCount) {
  // The 512 spaces fill the whole window, so "<html>" is cut off and the remaining spaces pass as
  // plain text.
  EXPECT_EQ(DetectContentType(std::string(512, ' ') + "<html>"), "text/plain; charset=utf-8");
  // Here the 0x01 is the 512th byte, still inside the window, so the text test fails.
  EXPECT_EQ(DetectContentType(std::string(511, ' ') + "\x01"), "application/octet-stream");
}

}  // namespace
}  // namespace protocol::http
