/*
 * Tests the DISM output helpers against fixed inputs, comparing whole texts so that every full
 * stop, separator and trim is pinned down. UpdateMessage appends the system text after each exact
 * "Exit code: N" it finds, with messages taken from a small fixed table. FormatDismOutputs turns
 * DISM's stdout, stderr, run error and exit code into the two texts an installation reports.
 * FileExtension picks a path's extension.
 */
#include "src/microsoft/dism/dism_output.h"

#include <map>

#include <gtest/gtest.h>

#include "common/base/process_launcher.h"

namespace dism {
namespace {

// System texts as a message table would give them, with the line break the
// table keeps at the end.
std::optional<std::string> TestMessages(uint32_t code) {
  // The texts keep a leading space run and a trailing CRLF, so the cases check that UpdateMessage
  // trims both: "  This operation ... expired.\r\n" comes back as "This operation ... expired.".
  static const std::map<uint32_t, std::string> table = {
      {5, "Access is denied.\r\n"},
      {50, "The request is not supported.\r\n"},
      {1460, "  This operation returned because the timeout period expired.\r\n"},
  };
  auto it = table.find(code);
  // An unknown code gives no text, and the UnknownCodeStays case shows that the line is then left
  // unchanged.
  if (it == table.end()) return std::nullopt;
  return it->second;
}

// `name` becomes the generated test's name through the lambda at the end of the instantiation, so
// each name must be unique and a valid identifier.
struct MessageCase {
  const char* name;
  const char* text;
  const char* want;
};

class UpdateMessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(UpdateMessageTest, ExplainsEachExactCode) {
  EXPECT_EQ(UpdateMessage(GetParam().text, TestMessages), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateMessageTest,
    ::testing::Values(
        MessageCase{"Timeout", "Exit code: 1460",
                    "Exit code: 1460, Message: This operation returned because the timeout period expired."},
        MessageCase{"InsideText", "Error: Exit code: 5 seen",
                    "Error: Exit code: 5, Message: Access is denied. seen"},
        // The explanation of 5 must not land inside the longer number 50.
        MessageCase{"LongerNumberKept", "Exit code: 50 then Exit code: 5",
                    "Exit code: 50, Message: The request is not supported. then Exit code: 5, Message: Access is "
                    "denied."},
        MessageCase{"RepeatedCodeExplainedOncePerMatch", "Exit code: 5;Exit code: 5",
                    "Exit code: 5, Message: Access is denied.;Exit code: 5, Message: Access is denied."},
        MessageCase{"UnknownCodeStays", "Exit code: 77", "Exit code: 77"},
        MessageCase{"NoDigits", "Exit code: x", "Exit code: x"},
        MessageCase{"TooLargeForACode", "Exit code: 99999999999", "Exit code: 99999999999"},
        MessageCase{"Nothing", "plain text", "plain text"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// With no error and exit code 0, stdout is dropped, banner and all, and both reported texts are
// empty.
TEST(FormatDismOutputsTest, CleanRunGivesTwoEmptyTexts) {
  const DismOutputs got = FormatDismOutputs("Deployment Image Servicing\r\n\r\nDone", "", {}, 0, TestMessages);
  EXPECT_EQ(got.stdout_text, "");
  EXPECT_EQ(got.stderr_text, "");
}

// Only exit code 3010 counts as a success here: stdout carries just "exit status 3010", and the
// "warn" on stderr is dropped.
TEST(FormatDismOutputsTest, ExitCode3010IsSuccessWithRebootText) {
  const DismOutputs got = FormatDismOutputs("x\r\n\r\ny", "warn", base::ExitStatusError(3010), 3010, TestMessages);
  EXPECT_EQ(got.stdout_text, "exit status 3010");
  EXPECT_EQ(got.stderr_text, "");
}

// The reboot case matches the exact code, not a number that contains 3010; each of these fails as
// "exit status N." on stderr.
TEST(FormatDismOutputsTest, CodesThatOnlyContain3010Fail) {
  for (uint32_t code : {13010u, 30100u}) {
    const DismOutputs got = FormatDismOutputs("", "", base::ExitStatusError(code), code, TestMessages);
    EXPECT_EQ(got.stdout_text, "") << code;
    EXPECT_EQ(got.stderr_text, "exit status " + std::to_string(code) + ".") << code;
  }
  // A start failure whose text holds 3010 is no reboot request either.
  const DismOutputs start = FormatDismOutputs("", "", base::NewError("open 3010.exe: denied"), std::nullopt,
                                              TestMessages);
  // With no exit code, the error's text decides nothing, so "3010" inside a file name is still a
  // plain failure.
  EXPECT_EQ(start.stderr_text, "open 3010.exe: denied.");
}

// stderr joins the run error, each blank-line-separated paragraph of stdout and the explained
// stderr, each piece ending in a full stop. The code 703710 shows as 0xabcde, and the leading
// spaces and CRLF of stderr are trimmed.
TEST(FormatDismOutputsTest, FailureJoinsRunErrorParagraphsAndExplainedStderr) {
  const DismOutputs got = FormatDismOutputs("first paragraph\r\n\r\nsecond paragraph", "  Exit code: 5\r\n",
                                            base::ExitStatusError(703710), 703710, TestMessages);
  EXPECT_EQ(got.stdout_text, "");
  EXPECT_EQ(got.stderr_text,
            "exit status 0xabcde.first paragraph.second paragraph.Exit code: 5, Message: Access is denied.");
}

// With nothing on stdout or stderr, only the run error remains, still followed by one full stop.
TEST(FormatDismOutputsTest, SilentFailureEndsWithTheOneEmptyPiece) {
  EXPECT_EQ(FormatDismOutputs("", "", base::ExitStatusError(2), 2, TestMessages).stderr_text, "exit status 2.");
}

// On a clean run stderr is still reported and explained, while stdout is ignored.
TEST(FormatDismOutputsTest, StderrOfACleanRunIsReported) {
  const DismOutputs got = FormatDismOutputs("ignored", "Exit code: 1460", {}, 0, TestMessages);
  EXPECT_EQ(got.stdout_text, "");
  EXPECT_EQ(got.stderr_text,
            "Exit code: 1460, Message: This operation returned because the timeout period expired.");
}

// The extension starts at the last '.' after the last '\\' or '/'. A dot in a folder name does not
// count, the case is kept, and a name that is only ".cab" still has ".cab" as its extension.
TEST(FileExtensionTest, LastFullStopAfterLastSeparator) {
  EXPECT_EQ(FileExtension("C:\\a.b\\pkg.cab"), ".cab");
  EXPECT_EQ(FileExtension("C:\\a.b\\pkg"), "");
  EXPECT_EQ(FileExtension("/x.y/pkg"), "");
  EXPECT_EQ(FileExtension("pkg.tar.MSU"), ".MSU");
  EXPECT_EQ(FileExtension("dir/.cab"), ".cab");
  EXPECT_EQ(FileExtension(""), "");
}

}  // namespace
}  // namespace dism
