/*
 * Tests for the metadata and installation-input decoders. They cover key matching in any letter
 * case, the accepted UUID spellings, exact error texts, the byte-for-byte passage of the metadata
 * string from input to reply, and round trips through Encode. The expected outputs are literal
 * texts, so any change in key order, escaping or error wording fails here.
 */
#include "model/patching/installation_message.h"

#include <gtest/gtest.h>

#include "common/json/reader.h"
#include "common/json/writer.h"

namespace patching {
namespace {

TEST(MailboxMetadataTest, DecodesKeysInAnyCaseAndUuidForms) {
  // The input mixes key cases, spells UUIDs in braces and in urn:uuid: form with upper-case hex,
  // sets one field to null and adds an unknown key holding nested data. All of it must decode.
  auto r = DecodeOSPatchingMailboxMetadata(
      R"({"KB_Article_ID":"5034441","update_id":"{6BA7B810-9DAD-11D1-80B4-00C04FD430C8}",)"
      R"("label":"L","EXECUTION_ID":"urn:uuid:0FA1201D-4330-4FA8-8AE9-B877473B6441",)"
      R"("mailbox_metadata_type":255,"on_demand":true,"patching_catchup":null,"installer_type":"WUAPI",)"
      R"("feature_update":false,"Feature_Update_Finalization":true,"version":"1.2","extra":[{"x":1}]})");
  ASSERT_FALSE(r.error()) << r.error().Text();
  const OSPatchingMailboxMetadata& m = r.value();
  EXPECT_EQ(m.KBArticleID, "5034441");
  // Whatever the input spelling, UUIDs print as lower-case hex in the 36-character form.
  EXPECT_EQ(m.UpdateID.ToString(), "6ba7b810-9dad-11d1-80b4-00c04fd430c8");
  EXPECT_EQ(m.ExecutionID.ToString(), "0fa1201d-4330-4fa8-8ae9-b877473b6441");
  EXPECT_EQ(m.MailboxMetadataType, 255);
  EXPECT_TRUE(m.OnDemand);
  // A null value leaves the field at its default of false.
  EXPECT_FALSE(m.PatchingCatchup);
  EXPECT_EQ(m.InstallerType, "WUAPI");
  EXPECT_TRUE(m.FeatureUpdateFinalization);
  // Encode writes the table's key spelling and order rather than the input's. It drops "extra" and
  // writes the null field as false.
  EXPECT_EQ(Encode(m),
            "{\"kb_article_id\":\"5034441\",\"update_id\":\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\","
            "\"label\":\"L\",\"execution_id\":\"0fa1201d-4330-4fa8-8ae9-b877473b6441\","
            "\"mailbox_metadata_type\":255,\"on_demand\":true,\"patching_catchup\":false,"
            "\"installer_type\":\"WUAPI\",\"feature_update\":false,\"feature_update_finalization\":true,"
            "\"version\":\"1.2\"}");

  // Reusing r checks that a missing UUID key does not fail.
  r = DecodeOSPatchingMailboxMetadata(R"({"kb_article_id":"1"})");
  ASSERT_FALSE(r.error());
  EXPECT_TRUE(r.value().UpdateID.IsZero());  // a missing key keeps the zero UUID
}

TEST(MailboxMetadataTest, DecodingErrors) {
  // Each case pairs an input with its exact error text. "not json" fails at 'o' because 'n' starts
  // the literal null. The value 256 is one past the largest uint8.
  const std::pair<std::string, std::string> cases[] = {
      {"", "unexpected end of JSON input"},
      {"{", "unexpected end of JSON input"},
      {"not json", "invalid character 'o' in literal null (expecting 'u')"},
      {R"({"update_id":"x"} x)", "invalid character 'x' after top-level value"},
      {R"({"update_id":""})", "invalid UUID length: 0"},
      {R"({"update_id":"urn:uuid-6ba7b810-9dad-11d1-80b4-00c04fd430c8"})", "invalid urn prefix: \"urn:uuid-\""},
      {R"({"execution_id":"6ba7b810-9dad-11d1-80b4_00c04fd430c8"})", "invalid UUID format"},
      {R"({"mailbox_metadata_type":256})",
       "json: cannot unmarshal number 256 into Go struct field OSPatchingMailboxMetadata.mailbox_metadata_type of type uint8"},
      {R"({"on_demand":"true"})",
       "json: cannot unmarshal string into Go struct field OSPatchingMailboxMetadata.on_demand of type bool"},
      {R"({"update_id":5})",
       "json: cannot unmarshal number into Go struct field OSPatchingMailboxMetadata.update_id of type uuid.UUID"},
      {R"({"version":1.5})",
       "json: cannot unmarshal number into Go struct field OSPatchingMailboxMetadata.version of type string"},
      {R"([])", "json: cannot unmarshal array into Go value of type patching.OSPatchingMailboxMetadata"},
  };
  // Decoding each case must fail; comparing the text directly would also expose a missing error as
  // an empty string.
  for (const auto& [text, want] : cases) {
    EXPECT_EQ(DecodeOSPatchingMailboxMetadata(text).error().Text(), want) << text;
  }
}

TEST(InstallationInputTest, MetadataTravelsByteForByte) {
  // The metadata text, as the agent wrote it (not decodable here).
  const std::string metadata = "{\"update_id\":\"\", \"x\":\"<a & b>\xc3\xa9\\u00e9\"}";
  // AppendString embeds the metadata as an escaped JSON string. The key FILEPATH is upper case to
  // show that it still matches "filePath".
  const std::string input = "{\"executionID\":\"e-1\",\"FILEPATH\":\"C:\\\\p\\\\a.msu\",\"metadata\":" +
                            [&] { std::string s; json::AppendString(s, metadata); return s; }() + "}";
  auto in = DecodeOSInstallationInputMessage(input);
  ASSERT_FALSE(in.error()) << in.error().Text();
  EXPECT_EQ(in.value().ExecutionID, "e-1");
  EXPECT_EQ(in.value().FilePath, "C:\\p\\a.msu");
  EXPECT_EQ(in.value().Metadata, metadata);
  // A metadata string that fails to decode does not make the outer input fail.
  EXPECT_EQ(DecodeOSPatchingMailboxMetadata(in.value().Metadata).error().Text(), "invalid UUID length: 0");

  // Aggregate initialisation follows the struct's field order: execution ID, status, stdout,
  // stderr, download error, metadata and timestamp.
  OSInstallationResponseMessage reply{in.value().ExecutionID,
                                      "Failed",
                                      "",
                                      "exit <1> & more",
                                      "",
                                      in.value().Metadata,
                                      base::Time::FromUnix(1700000000, 0)};
  const std::string body = Encode(reply);
  EXPECT_EQ(body,
            "{\"executionID\":\"e-1\",\"status\":\"Failed\",\"stdout\":\"\",\"stderr\":\"exit \\u003c1\\u003e "
            "\\u0026 more\",\"downloadError\":\"\",\"metadata\":\"{\\\"update_id\\\":\\\"\\\", \\\"x\\\":"
            "\\\"\\u003ca \\u0026 b\\u003e\xc3\xa9\\\\u00e9\\\"}\",\"timestampUTC\":\"2023-11-14T22:13:20Z\"}");
  // Read back by the agent, the metadata is the input's text unchanged.
  auto back = json::Parse(body, json::ParseMode::kWholeText);
  ASSERT_FALSE(back.error());
  // A plain JSON parse of the reply gives back the original metadata bytes.
  EXPECT_EQ(back.value()["metadata"].get<std::string>(), metadata);
}

TEST(InstallationInputTest, TypeErrorsAndRoundTrip) {
  // The metadata must be a JSON string; an embedded object is a type error even though it would be
  // valid metadata.
  EXPECT_EQ(DecodeOSInstallationInputMessage(R"({"metadata":{"update_id":""}})").error().Text(),
            "json: cannot unmarshal object into Go struct field OSInstallationInputMessage.metadata of type string");
  OSInstallationInputMessage m{"id", "C:\\f.cab", "{}"};
  // Encoding the decoded record reproduces the first encoding, with the path's backslashes
  // escaped.
  auto r = DecodeOSInstallationInputMessage(Encode(m));
  ASSERT_FALSE(r.error());
  EXPECT_EQ(Encode(r.value()), "{\"executionID\":\"id\",\"filePath\":\"C:\\\\f.cab\",\"metadata\":\"{}\"}");
}

}  // namespace
}  // namespace patching
