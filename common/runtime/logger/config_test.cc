#include "common/runtime/logger/config.h"

#include <gtest/gtest.h>

#include "common/runtime/util/path.h"
#include "common/runtime/util/process.h"

namespace logger {
namespace {

void SetArg0(const char* arg0) {
  const char* argv[] = {arg0};
  util::SetProcessArgs(1, argv);
}

TEST(ConfigTest, DerivedFileNames) {
  SetArg0("/opt/agent/plugin.exe");
  const std::string dir = "/opt/agent" + std::string(1, util::PathSeparator());
  struct Case {
    const char* name;
    const char* file;
    std::string want;
  } cases[] = {
      {"", "", dir + "plugin.exe.log"},
      {"plugin.exe", "", dir + "plugin.exe.log"},
      {"My Log", "", dir + "plugin.exe-MyLog.log"},
      {" a b ", "", dir + "plugin.exe-ab.log"},
      {"My Log", "/var/log/x.log", "/var/log/x.log"},
  };
  for (const auto& c : cases) {
    Config config;
    config.Name = c.name;
    config.FileName = c.file;
    EXPECT_EQ(DeriveFileName(config), c.want) << c.name;
    EXPECT_EQ(config.FileName, c.want);
    EXPECT_EQ(config.Name, c.name);
  }
  SetArg0("plugin.exe");  // no directory: the name alone
  Config bare;
  EXPECT_EQ(DeriveFileName(bare), "plugin.exe.log");
}

TEST(ConfigTest, JsonKeysAndRoundTrip) {
  Config c;
  c.Name = "n";
  c.FileName = "f.log";
  c.MaxSize = 50;
  c.MaxAge = 2;
  c.MaxBackups = 1;
  c.ServiceName = "svc";
  c.ServiceVersion = "1.2";
  c.ServiceOwner = "own";
  c.CommitSHA = "abc";
  c.BuildNumber = "7";
  c.BuildVersion = "1.2.7";
  c.CurrentEnvironment = "prod";
  c.Filler = "-";
  c.LogLevel = kDebug;
  c.Destination = kStderr;
  c.LogFormat = "JSON";
  c.RelativeCallDepth = 3;
  const std::string json = ConfigToJson(c);
  EXPECT_EQ(json,
            "{\"name\":\"n\",\"filename\":\"f.log\",\"maxsize\":50,\"maxage\":2,\"maxbackups\":1,"
            "\"servicename\":\"svc\",\"serviceversion\":\"1.2\",\"serviceowner\":\"own\","
            "\"commitid\":\"abc\",\"buildnumber\":\"7\",\"buildversion\":\"1.2.7\","
            "\"environment\":\"prod\",\"filler\":\"-\",\"logLevel\":\"DEBUG\","
            "\"destination\":\"STDERR\",\"format\":\"JSON\"}");
  const base::Result<Config> back = ConfigFromJson(json);
  ASSERT_FALSE(back.error) << back.error.Text();
  EXPECT_EQ(c.Clone().RelativeCallDepth, 3);
  EXPECT_EQ(ConfigToJson(back.value), json);
  EXPECT_EQ(back.value.LogLevel, kDebug);
  EXPECT_EQ(back.value.Destination, kStderr);
  EXPECT_EQ(back.value.RelativeCallDepth, 0);  // has no key
  EXPECT_EQ(back.value.MaxSize, 50);
}

TEST(ConfigTest, ReadingIsLenientForLevelsAndDestinationsOnly) {
  const base::Result<Config> read = ConfigFromJson(R"({"logLevel":"loud","destination":"memory"})");
  ASSERT_FALSE(read.error);
  EXPECT_EQ(read.value.LogLevel, kInfo);
  EXPECT_EQ(read.value.Destination, kFile);
  EXPECT_TRUE(ConfigFromJson(R"({"maxsize":"big"})").error);
  EXPECT_TRUE(ConfigFromJson("[1]").error);
  EXPECT_TRUE(ConfigFromJson("{").error);
}

}  // namespace
}  // namespace logger
