/*
 * Checks round trips with padding, the skipping of line breaks during decoding, and the byte
 * offset at which each malformed input is reported.
 */
#include "common/base/base64.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(Base64Test, RoundTripsWithPadding) {
  const char* cases[][2] = {{"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"abcd", "YWJjZA=="}};
  for (auto& c : cases) {
    EXPECT_EQ(Base64Encode(c[0]), c[1]);
    auto bytes_result = Base64Decode(c[1]);
    ASSERT_TRUE(bytes_result.ok()) << c[1];
    auto bytes = std::move(bytes_result).value();
    EXPECT_EQ(bytes, c[0]);
  }
  // The bytes 0xFF, 0x00 and 0xFE show that the encoder treats bytes as unsigned and handles an
  // embedded zero.
  EXPECT_EQ(Base64Encode(std::string("\xff\x00\xfe", 3)), "/wD+");
}

TEST(Base64Test, DecodingSkipsLineBreaks) {
  // CR LF, a lone LF and a trailing LF, inside quanta and between them, are all skipped.
  auto bytes_result = Base64Decode("YW\r\nJj\nZA==\n");
  ASSERT_TRUE(bytes_result.ok());
  auto bytes = std::move(bytes_result).value();
  EXPECT_EQ(bytes, "abcd");
}

TEST(Base64Test, IllegalInputNamesTheByte) {
  // Each offset is where decoding gives up: the start of an unfinished quantum, a character
  // outside the alphabet, or a misplaced or missing padding sign.
  const char* cases[][2] = {
      {"YWJ", "illegal base64 data at input byte 0"},
      {"Y", "illegal base64 data at input byte 0"},
      {"YWJjZA", "illegal base64 data at input byte 4"},
      {"YW*j", "illegal base64 data at input byte 2"},
      {"YQ==YQ==", "illegal base64 data at input byte 4"},
      {"Y===", "illegal base64 data at input byte 1"},
      {"YQ=", "illegal base64 data at input byte 3"},
      {"YQ=x", "illegal base64 data at input byte 2"},
      {"{\"a\":1}", "illegal base64 data at input byte 0"},
  };
  for (auto& c : cases) {
    const base::Error err = Base64Decode(c[0]).error();
    ASSERT_TRUE(err) << c[0];
    EXPECT_EQ(err.Text(), c[1]) << c[0];
  }
}

}  // namespace
}  // namespace base
