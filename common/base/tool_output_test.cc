/*
 * Runs DecodeToolOutput over one case per branch, with a small code page table as the decoder, so
 * each case shows whether its bytes went to the table or were kept or converted.
 */
#include "common/base/tool_output.h"

#include <gtest/gtest.h>

namespace base {
namespace {

using namespace std::string_literals;

// Code page 866 for the letters of the cases, so that a byte the table does
// not know shows.
std::string FromCp866(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    switch (static_cast<unsigned char>(c)) {
      case 0x8E: out += "\u041e"; break;  // О
      case 0xE8: out += "\u0448"; break;  // ш
      case 0xA8: out += "\u0438"; break;  // и
      case 0xA1: out += "\u0431"; break;  // б
      case 0xAA: out += "\u043a"; break;  // к
      case 0xA0: out += "\u0430"; break;  // а
      // ASCII passes, and any other high byte becomes "<?>", so a byte that reached the table by
      // mistake shows in the result.
      default: out += static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : "<?>";
    }
  }
  return out;
}

TEST(DecodeToolOutputTest, EachEncodingItsOwnWay) {
  const struct {
    const char* name;
    std::string bytes;
    std::string want;
  } cases[] = {
      {"ASCII stays byte for byte", "Error: 87\r\n\r\nThe option is unknown.\r\n", "Error: 87\r\n\r\nThe option is unknown.\r\n"},
      {"empty", "", ""},
      {"valid UTF-8 as it is", "Fehler: \u00dcberpr\u00fcfung", "Fehler: \u00dcberpr\u00fcfung"},
      {"U+FFFD in UTF-8 is valid", "a\uFFFDb", "a\uFFFDb"},
      {"a code page otherwise", "\x8E\xE8\xA8\xA1\xAA\xA0: 5", "\u041e\u0448\u0438\u0431\u043a\u0430: 5"},
      {"UTF-8 cut short is the code page's", "ab\xD0", "ab<?>"},
      {"UTF-16LE with its mark, mark dropped", "\xFF\xFE\x1E\x04\x48\x04:\0 \0"s, "\u041e\u0448: "},
      {"plainly UTF-16, every second byte zero", "O\0K\0\r\0\n\0"s, "OK\r\n"},
      {"an odd count is no UTF-16", "O\0K"s, "O\0K"s},
      {"a zero among other bytes is no UTF-16", "a\0\0b"s, "a\0\0b"s},
  };
  // "ab" followed by 0xD0 ends in the first byte of a two-byte sequence, so it is not UTF-8 and
  // goes to the table; "O", 0, "K" has an odd count, fails the UTF-16 test and passes as valid
  // UTF-8.
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeToolOutput(c.bytes, FromCp866), c.want) << c.name;
  }
}

}  // namespace
}  // namespace base
