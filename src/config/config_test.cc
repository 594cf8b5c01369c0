/*
 * Tests Parse and Load against full, partial, odd and broken configuration text. Each case checks
 * either the decoded fields or the exact error text, so any change to key names, error wording or
 * the order durations are parsed in shows up here. kDurations supplies the five duration keys that
 * every otherwise valid case needs, because an absent duration fails to parse.
 */
#include "src/config/config.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>

namespace config {
namespace {

using namespace std::chrono_literals;

// The duration texts mix forms on purpose. The words after the closing brace are never read
// because Parse stops at the first JSON value.
constexpr char kFull[] = R"({
  "pluginPath": {"assessment": "/os-patching/assessment", "install": "/os-patching/install",
                 "disableWindowsUpdates": "/os-patching/disableWindowsUpdates",
                 "disableOSUpdates": "/os-patching/disableOSUpdates",
                 "autoUpdates": "/os-patching/autoUpdates", "featureUpdate": "/os-patching/featureUpdate"},
  "agentPath": {"assessment": "/os_patching_assessment_result", "install": "/os_patching_installation_result",
                "featureUpdateInstall": "/os_patching_feature_update_installation_result"},
  "logLevel": "debug",
  "assessmentSchedule": "24h", "assessmentTimeout": "1h30m", "installTimeout": "2h",
  "featureUpdateTimeout": "1.5h", "requestTimeout": "90s",
  "maxLogFileSizeInMB": 10, "oldLogFileToKeep": 3
} trailing text is not read)";

TEST(ConfigParseTest, FullFile) {
  auto c_result = Parse(kFull);
  ASSERT_TRUE(c_result.ok()) << c_result.error().Text();
  auto c = std::move(c_result).value();
  EXPECT_EQ(c.PluginPath.Assessment, "/os-patching/assessment");
  EXPECT_EQ(c.PluginPath.FeatureUpdate, "/os-patching/featureUpdate");
  EXPECT_EQ(c.AgentPath.FeatureUpdateInstall, "/os_patching_feature_update_installation_result");
  ASSERT_TRUE(c.LogLevel.has_value());
  EXPECT_EQ(*c.LogLevel, logger::kDebug);
  EXPECT_EQ(c.AssessmentSchedule, 24h);
  // 1h30m is 60 + 30 = 90 minutes, and the 1.5h of featureUpdateTimeout is 1.5 × 60 = 90 minutes
  // too.
  EXPECT_EQ(c.AssessmentTimeout, 90min);
  EXPECT_EQ(c.FeatureUpdateTimeout, 90min);
  EXPECT_EQ(c.RequestTimeout, 90s);
  EXPECT_EQ(c.MaxLogSize, 10);
  EXPECT_EQ(c.Rotate, 3);
}

// Written without braces so that cases can put other keys in front. A requestTimeout of "0s" shows
// that a zero duration is accepted.
constexpr char kDurations[] =
    R"("assessmentSchedule":"1h","assessmentTimeout":"1h","installTimeout":"1h","featureUpdateTimeout":"1h","requestTimeout":"0s")";

TEST(ConfigParseTest, KeysMatchIgnoringCaseAndMissingPartsStayEmpty) {
  // The upper-case "PLUGINPATH" and "LogLevel" still match their lower-camel keys. agentPath is
  // left out entirely, so its record keeps empty strings.
  auto c_result = Parse(std::string(R"({"PLUGINPATH":{"Assessment":"/a"},"LogLevel":"Verbose",)") + kDurations + "}");
  ASSERT_TRUE(c_result.ok()) << c_result.error().Text();
  auto c = std::move(c_result).value();
  EXPECT_EQ(c.PluginPath.Assessment, "/a");
  EXPECT_EQ(c.PluginPath.Install, "");  // no default is applied
  EXPECT_EQ(c.AgentPath.Assessment, "");
  EXPECT_EQ(*c.LogLevel, logger::kInfo);  // an unknown level name reads as INFO
  EXPECT_EQ(c.RequestTimeout, 0s);
  EXPECT_EQ(c.MaxLogSize, 0);
}

// Leading whitespace before a JSON string is skipped by the parser and " \"off\"" still reads as
// OFF; spaces inside the quotes make the name unknown.
TEST(ConfigParseTest, LogLevelForms) {
  struct Case {
    const char* value;
    std::optional<logger::LogLevel> want;
  } cases[] = {
      {"\"WARN\"", logger::kWarn}, {"\"trace\"", logger::kTrace}, {"\" off \"", logger::kInfo},  // spaces inside the string count
      {" \"off\"", logger::kOff}, {"5", logger::kInfo},        {"{}", logger::kInfo},         {"null", std::nullopt},
  };
  for (const auto& c : cases) {
    auto cfg_result = Parse(std::string("{\"logLevel\":") + c.value + "," + kDurations + "}");
    ASSERT_TRUE(cfg_result.ok()) << c.value << ": " << cfg_result.error().Text();
    auto cfg = std::move(cfg_result).value();
    EXPECT_EQ(cfg.LogLevel, c.want) << c.value;
  }
  // Without the key the optional stays empty, just as with an explicit null.
  auto cfg = Parse(std::string("{") + kDurations + "}");
  ASSERT_TRUE(cfg.ok()) << cfg.error().Text();
  EXPECT_FALSE(cfg->LogLevel.has_value());
}

// Covers a missing duration, the earlier of two bad durations winning, wrong JSON kinds for
// strings and ints, and truncated or non-JSON text; the whole error text must match.
TEST(ConfigParseTest, Failures) {
  struct Case {
    std::string text;
    const char* want;
  } cases[] = {
      {R"({"assessmentSchedule":"1h","assessmentTimeout":"1h","installTimeout":"1h","featureUpdateTimeout":"1h"})",
       "parse config: time: invalid duration \"\""},
      {R"({"assessmentSchedule":"1h","assessmentTimeout":"10","installTimeout":"x","featureUpdateTimeout":"1h","requestTimeout":"1s"})",
       "parse config: time: missing unit in duration \"10\""},
      {R"({"assessmentSchedule":"1h","assessmentTimeout":"1h","installTimeout":"1h","featureUpdateTimeout":"1h","requestTimeout":""})",
       "parse config: time: invalid duration \"\""},
      {std::string(R"({"pluginPath":{"assessment":5},)") + kDurations + "}",
       "parse config: json: cannot unmarshal number into Go struct field PluginPath.pluginPath.assessment of type string"},
      {std::string(R"({"maxLogFileSizeInMB":"10",)") + kDurations + "}",
       "parse config: json: cannot unmarshal string into Go struct field OsPatchingPluginConfig.maxLogFileSizeInMB of type int"},
      {std::string(R"({"requestTimeout":90,)") + kDurations + "}",
       "parse config: json: cannot unmarshal number into Go struct field OsPatchingPluginConfig.requestTimeout of type string"},
      {"", "parse config: EOF"},
      {"{\"a\":", "parse config: unexpected EOF"},
      {"not json", "parse config: invalid character 'o' in literal null (expecting 'u')"},
  };
  for (const auto& c : cases) {
    const base::Error err = Parse(c.text).error();
    // Fails the case outright if the text unexpectedly parses.
    ASSERT_TRUE(err) << c.text;
    EXPECT_EQ(err.Text(), c.want) << c.text;
  }
}

TEST(ConfigLoadTest, ReadsTheFileAndNamesAMissingOne) {
  // Written under the test's temp directory so the real file is read through Load.
  const std::string path = testing::TempDir() + "/plugin-config-test.json";
  std::ofstream(path) << kFull;
  auto c_result = Load(path);
  ASSERT_TRUE(c_result.ok()) << c_result.error().Text();
  auto c = std::move(c_result).value();
  EXPECT_EQ(c.RequestTimeout, 90s);
  std::remove(path.c_str());

  // The doubled slash and "." show the cleaning: the outer message keeps the raw path and the open
  // error names /nonexistent/dir/cfg.json.
  const base::Error err2 = Load("/nonexistent//dir/./cfg.json").error();
  ASSERT_TRUE(err2);
  EXPECT_EQ(err2.Text(),
            "read file /nonexistent//dir/./cfg.json: open /nonexistent/dir/cfg.json: No such file or directory");
}

}  // namespace
}  // namespace config
