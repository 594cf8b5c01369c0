/*
 * Decodes the encoder's output with zlib and checks the CRC against its standard check value.
 */
#include "common/runtime/logger/gzip.h"

#include <fstream>

#include <gtest/gtest.h>

#include "common/runtime/logger/gzip_test_util.h"

namespace logger {
namespace {

TEST(GzipTest, StandardReaderGetsBackTheBytes) {
  std::string big;
  for (int i = 0; i < 70000; ++i) big += static_cast<char>('a' + i % 26);  // more than one block
  // The inputs are empty, one short line, 70000 bytes spanning two blocks, and exactly one full
  // block followed by the empty final block.
  for (const std::string& input : {std::string(), std::string("line\n"), big, std::string(65535, 'x')}) {
    std::string gz;
    GzipStoredEncoder encoder(gz);
    encoder.Append(input);
    encoder.Finish();
    EXPECT_EQ(Gunzip(gz), input) << input.size();
  }
}

TEST(GzipTest, Crc32KnownValue) {
  EXPECT_EQ(Crc32(0, "123456789"), 0xCBF43926u);
  // Passing the first result back in continues the same CRC.
  EXPECT_EQ(Crc32(Crc32(0, "1234"), "56789"), 0xCBF43926u);
}

TEST(GzipTest, FileToFile) {
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "gzip_file_test";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // 200000 bytes is three full 65535-byte chunks plus 3395, so GzipFile writes to disk several
  // times.
  const std::string content(200000, 'q');
  { std::ofstream(dir / "a.log", std::ios::binary) << content; }
  ASSERT_FALSE(GzipFile(dir / "a.log", dir / "a.log.gz"));
  EXPECT_EQ(Gunzip(ReadFile((dir / "a.log.gz").string())), content);
  // A missing source gives an error.
  EXPECT_TRUE(GzipFile(dir / "missing.log", dir / "m.gz"));
}

}  // namespace
}  // namespace logger
