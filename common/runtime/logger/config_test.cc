/*
 * Checks that DeriveFileName builds names from the process path set through SetArg0, keeps an
 * explicit FileName, stores its result in the config and leaves Name unchanged.
 */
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
  // The directory is joined with the platform separator, so the expected text uses it rather than
  // a fixed '/'.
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
  // With no directory in argv[0], the join yields the bare file name.
  SetArg0("plugin.exe");  // no directory: the name alone
  Config bare;
  EXPECT_EQ(DeriveFileName(bare), "plugin.exe.log");
}

}  // namespace
}  // namespace logger
