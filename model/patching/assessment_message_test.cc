/*
 * Checks the exact JSON of the assessment reply: key order, escaping, lower-case UUIDs, RFC 3339
 * times with the shortest fractions and with offsets, and null versus [] for lists. Messages are
 * built by hand, then compared with literal texts or searched for key-value fragments.
 */
#include "model/patching/assessment_message.h"

#include <gtest/gtest.h>

namespace patching {
namespace {

// Takes the value without checking the error, so every text passed here must parse.
uuid::UUID Id(std::string_view text) { return uuid::Parse(text).value(); }

// ns is nanoseconds within the second and off is the offset east of UTC in seconds, so -8 * 3600
// is written as -08:00.
base::Time Utc(int y, int mo, int d, int h, int mi, int s, int32_t ns = 0, int32_t off = 0) {
  return base::Time::FromCivil({y, mo, d, h, mi, s, ns}, off);
}

TEST(AssessmentMessageTest, FailedAssessmentHasNullListsAndAllOtherKeys) {
  AssessmentMessage m;
  m.ExecutionContext = {"search failed: signal: killed <x> & more", 1500, true};
  // 120000000 ns is written as .12 because trailing zeros of the nine-digit fraction are dropped.
  m.AssessmentDate = Utc(2024, 5, 6, 7, 8, 9, 120000000);
  // A present but empty list is written as []; the three patch lists stay absent and come out as
  // null.
  m.PendingRebootPatches = std::vector<std::string>{};
  EXPECT_EQ(Encode(m),
            "{\"executionContext\":{\"executionError\":\"search failed: signal: killed \\u003cx\\u003e "
            "\\u0026 more\",\"execDurationMillis\":1500,\"timedOut\":true},"
            "\"installedPatches\":null,\"missingPatches\":null,\"historicalPatches\":null,"
            "\"osUpgradeInfo\":{\"productVersion\":\"\",\"title\":\"\",\"version\":\"\"},"
            "\"assessmentDate\":\"2024-05-06T07:08:09.12Z\",\"pendingRebootPatches\":[]}");
  // Once reset, the same key is null and, being the last key, is followed by the closing brace.
  m.PendingRebootPatches.reset();
  EXPECT_NE(Encode(m).find("\"pendingRebootPatches\":null}"), std::string::npos);
}

TEST(AssessmentMessageTest, FullMessageKeepsKeyOrderAndLowerCaseIds) {
  AssessmentPatchDetails installed;
  // Braced upper-case input must be written back in lower case and without the braces.
  installed.UpdateID = Id("{6BA7B810-9DAD-11D1-80B4-00C04FD430C8}");
  installed.KBArticleID = "5034441";
  installed.Title = "Update \xe2\x80\xa8 for \"Windows\"";
  installed.Classification = {Id("0FA1201D-4330-4FA8-8AE9-B877473B6441"), "Security Updates"};
  installed.RebootBehavior = {2, "Can Request Reboot"};
  installed.LastModifiedDate = Utc(2023, 12, 31, 23, 59, 59);
  installed.MsrcSeverity = "Unspecified";
  installed.PendingReboot = true;
  // A value of 7 ns needs all nine fraction digits: .000000007.
  installed.PatchInstallationDate = Utc(2024, 1, 2, 3, 4, 5, 7);
  installed.PatchInstalledBy = "UpdateOrchestrator";

  HistoricalPatchDetails history{Id("6ba7b810-9dad-11d1-80b4-00c04fd430c8"), "t\xff",
                                 Utc(2024, 1, 2, 3, 4, 5, 0, -8 * 3600), "wuauclt"};
  // Default-built, so both its UUIDs are all zeros and both its dates are the zero time
  // 0001-01-01T00:00:00Z.
  AssessmentPatchDetails missing;  // an update without history keeps the zero date

  AssessmentMessage m;
  m.InstalledPatches = std::vector<AssessmentPatchDetails>{installed};
  m.MissingPatches = std::vector<AssessmentPatchDetails>{missing};
  m.HistoricalPatches = std::vector<HistoricalPatchDetails>{history};
  m.AssessmentDate = Utc(2024, 2, 3, 4, 5, 6);
  // Pending-reboot entries are plain texts written as given, not parsed as UUIDs.
  m.PendingRebootPatches = std::vector<std::string>{"6ba7b810-9dad-11d1-80b4-00c04fd430c8", "CBS"};
  EXPECT_EQ(Encode(m),
            "{\"executionContext\":{\"executionError\":\"\",\"execDurationMillis\":0,\"timedOut\":false},"
            "\"installedPatches\":[{\"updateID\":\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\","
            "\"kbArticleID\":\"5034441\",\"title\":\"Update \\u2028 for \\\"Windows\\\"\","
            "\"classification\":{\"ID\":\"0fa1201d-4330-4fa8-8ae9-b877473b6441\",\"Name\":\"Security Updates\"},"
            "\"rebootBehavior\":{\"ID\":2,\"Name\":\"Can Request Reboot\"},"
            "\"lastModifiedDate\":\"2023-12-31T23:59:59Z\",\"msrcNumber\":\"\",\"msrcSeverity\":\"Unspecified\","
            "\"pendingReboot\":true,\"browseOnly\":false,\"version\":\"\",\"label\":\"\",\"size\":\"\","
            "\"recommended\":\"\",\"action\":\"\",\"patchInstallationDate\":\"2024-01-02T03:04:05.000000007Z\","
            "\"patchInstalledBy\":\"UpdateOrchestrator\"}],"
            "\"missingPatches\":[{\"updateID\":\"00000000-0000-0000-0000-000000000000\",\"kbArticleID\":\"\","
            "\"title\":\"\",\"classification\":{\"ID\":\"00000000-0000-0000-0000-000000000000\",\"Name\":\"\"},"
            "\"rebootBehavior\":{\"ID\":0,\"Name\":\"\"},\"lastModifiedDate\":\"0001-01-01T00:00:00Z\","
            "\"msrcNumber\":\"\",\"msrcSeverity\":\"\",\"pendingReboot\":false,\"browseOnly\":false,"
            "\"version\":\"\",\"label\":\"\",\"size\":\"\",\"recommended\":\"\",\"action\":\"\","
            "\"patchInstallationDate\":\"0001-01-01T00:00:00Z\",\"patchInstalledBy\":\"\"}],"
            "\"historicalPatches\":[{\"updateID\":\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\",\"title\":\"t\\ufffd\","
            "\"patchInstallationDate\":\"2024-01-02T03:04:05-08:00\",\"patchInstalledBy\":\"wuauclt\"}],"
            "\"osUpgradeInfo\":{\"productVersion\":\"\",\"title\":\"\",\"version\":\"\"},"
            "\"assessmentDate\":\"2024-02-03T04:05:06Z\","
            "\"pendingRebootPatches\":[\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\",\"CBS\"]}");
}

TEST(AssessmentMessageTest, TimesInRfc3339WithShortestFraction) {
  // These cases also pad the year to four digits (999 as 0999) and write 100 ns as .0000001
  // together with a +05:30 offset.
  const std::pair<base::Time, std::string> cases[] = {
      {base::Time(), "\"0001-01-01T00:00:00Z\""},
      {Utc(2024, 2, 29, 12, 0, 0, 500000000), "\"2024-02-29T12:00:00.5Z\""},
      {Utc(2024, 2, 29, 12, 0, 0, 123456789), "\"2024-02-29T12:00:00.123456789Z\""},
      {Utc(2024, 2, 29, 12, 0, 0, 100, 5 * 3600 + 30 * 60), "\"2024-02-29T12:00:00.0000001+05:30\""},
      {Utc(999, 1, 1, 0, 0, 0), "\"0999-01-01T00:00:00Z\""},
  };
  for (const auto& [t, want] : cases) {
    HistoricalPatchDetails h;
    h.PatchInstallationDate = t;
    const std::string json = Encode(h);
    // The trailing comma in the search pins the whole value, so a longer fraction would not match.
    EXPECT_NE(json.find("\"patchInstallationDate\":" + want + ","), std::string::npos) << json;
  }
}

// Each patch list on its own: present and empty is [], absent is null, and
// the others stay absent.
TEST(AssessmentMessageTest, EachPatchListIsAnArrayOnlyWhenPresent) {
  // Each case makes one list present and gives the expected run of all three list keys.
  const struct {
    void (*present)(AssessmentMessage&);
    const char* lists;
  } cases[] = {
      {[](AssessmentMessage& m) { m.InstalledPatches.emplace(); },
       "\"installedPatches\":[],\"missingPatches\":null,\"historicalPatches\":null,"},
      {[](AssessmentMessage& m) { m.MissingPatches.emplace(); },
       "\"installedPatches\":null,\"missingPatches\":[],\"historicalPatches\":null,"},
      {[](AssessmentMessage& m) { m.HistoricalPatches.emplace(); },
       "\"installedPatches\":null,\"missingPatches\":null,\"historicalPatches\":[],"},
  };
  // A fresh message for each case keeps the other two lists absent.
  for (const auto& c : cases) {
    AssessmentMessage m;
    c.present(m);
    const std::string json = Encode(m);
    EXPECT_NE(json.find(c.lists), std::string::npos) << json;
  }
}

}  // namespace
}  // namespace patching
