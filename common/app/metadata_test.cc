/*
 * Tests for the build metadata and the version record: decoding a version document whose keys come
 * in any letter case, rejecting documents of the wrong shape, the record this build produces and
 * its JSON, and the fallback taken when the compile time does not parse.
 */
#include "common/app/metadata.h"

#include <gtest/gtest.h>

#include "common/app/version.h"

namespace app {
namespace {

TEST(MetadataTest, VersionDocumentKeysMatchIgnoringCase) {
  Metadata m;
  // Keys are spelled in mixed case ("fixedfileinfo", "fileType", "PRODUCTVERSION") and a
  // VarFileInfo section is present, so the decode has to match keys ignoring case and still return
  // no error.
  const base::Error err = DecodeVersionDocument(
      R"({"fixedfileinfo":{"FileVersion":{"Major":1,"Minor":0,"Patch":991,"Build":7},"fileType":"01"},)"
      R"("StringFileInfo":{"OriginalFilename":"p.exe","PRODUCTVERSION":"1.0.991"},"VarFileInfo":{"Translation":{"LangID":"0409"}}})",
      m);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(m.FixedInfo.FileVersion.String(), "1.0.991.7");
  EXPECT_EQ(m.FixedInfo.FileType, "01");
  // OriginalFilename in the document lands in StringInfo.Filename.
  EXPECT_EQ(m.StringInfo.Filename, "p.exe");
  EXPECT_EQ(m.StringInfo.ProductVersion, "1.0.991");
}

TEST(MetadataTest, BadDocumentsAreErrors) {
  Metadata m;
  // A top-level array, and a string field that holds a number, each make DecodeVersionDocument
  // return an error.
  EXPECT_TRUE(DecodeVersionDocument("[1]", m));
  EXPECT_TRUE(DecodeVersionDocument(R"({"StringFileInfo":{"ProductName":5}})", m));
}

TEST(MetadataTest, ThisBuildsVersionRecord) {
  auto v_result = CreateVersion();
  ASSERT_TRUE(v_result.ok()) << v_result.error().Text();
  auto v = std::move(v_result).value();
  EXPECT_EQ(v.FileVersion, "1.0.991.0");
  EXPECT_EQ(v.ProductVersion, "1.0.991");
  EXPECT_EQ(v.BuildSHA, "");
  const std::string json = EncodeVersion(v);
  // CreateVersion never sets LastModifiedOn, so it encodes as the zero time; the keys follow the
  // record's field order.
  EXPECT_NE(json.find(R"("lastModifiedOn":"0001-01-01T00:00:00Z","build_sha":"","compiled_on":")"), std::string::npos) << json;
  // Compiled in UTC, so the zone is written as Z.
  const size_t at = json.find("\"compiled_on\":\"") + 15;
  // at points just past the opening quote of compiled_on, so the character before the next quote
  // is the last one of the time text.
  EXPECT_EQ(json.substr(json.find('"', at) - 1, 1), "Z");
  // Two records made in one process carry the same start time.
  EXPECT_EQ(CreateVersion().value().RunningSince, v.RunningSince);
}

TEST(VersionTest, EncodesEveryFieldInOrderWithTimesInRfc3339) {
  Version v;
  v.Name = "plugin \"x\".exe";
  v.FileVersion = "1.0.991.0";
  v.ProductVersion = "1.0.991";
  v.BuildSHA = "abc";
  v.CompiledOn = base::Time::FromCivil({2024, 3, 5, 10, 20, 30, 0});
  v.RunningSince = base::Time::FromCivil({2024, 3, 6, 1, 2, 3, 500000000});
  EXPECT_EQ(EncodeVersion(v),
            "{\"name\":\"plugin \\\"x\\\".exe\",\"file_version\":\"1.0.991.0\",\"product_version\":\"1.0.991\","
            "\"lastModifiedOn\":\"0001-01-01T00:00:00Z\",\"build_sha\":\"abc\","
            "\"compiled_on\":\"2024-03-05T10:20:30Z\",\"running_since\":\"2024-03-06T01:02:03.5Z\"}");
}

TEST(MetadataTest, UnparsableCompileTimeFallsBackToNow) {
  testing::internal::CaptureStdout();
  const base::Time t = ParseCompileTime("yesterday");
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(t.IsZero());
  // The fallback is the current time, so it lies within a few seconds of a Now taken right after.
  EXPECT_LT(std::llabs(t.UnixSeconds() - base::Time::Now().UnixSeconds()), 5);
  // rfind from position 0 only matches at the start, so this checks that the output begins with
  // the parse error.
  EXPECT_EQ(printed.rfind("parsing time \"yesterday\"", 0), 0u) << printed;
  EXPECT_EQ(printed.back(), '\n');
}

}  // namespace
}  // namespace app
