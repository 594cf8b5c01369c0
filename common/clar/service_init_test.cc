/*
 * Checks the command-line path holder with a table of argument lists, each set up on a fresh
 * instance, and checks that the process-wide accessor always hands back the same object.
 */
#include "common/clar/service_init.h"

#include <gtest/gtest.h>

namespace clar {
namespace {

TEST(ServiceInitTest, ArgumentsReplaceTheDefaultsWhenPresentAndNotEmpty) {
  // Each row expects arguments 1 and 2 to replace the defaults only when present and non-empty.
  // Argument 0 gives the directory: '.' for a bare file name, and empty when it is missing or
  // empty.
  struct Case {
    std::vector<std::string> args;
    std::string config, log, exe;
  } cases[] = {
      {{"C:\\P\\plugin.exe", "C:\\A\\cfg.json", "C:\\A\\x.log"}, "C:\\A\\cfg.json", "C:\\A\\x.log", "C:\\P"},
      {{"plugin.exe"}, "default.json", "default.log", "."},
      {{"C:\\P\\plugin.exe", "", "x.log"}, "default.json", "x.log", "C:\\P"},
      {{"/opt/p/plugin", "a.json"}, "a.json", "default.log", "/opt/p"},
      {{}, "default.json", "default.log", ""},
      {{"", "a.json"}, "a.json", "default.log", ""},
  };
  for (const auto& c : cases) {
    auto init = NewServiceInit();
    init->SetupOsArgs("default.json", "default.log", c.args, 1, 2);
    EXPECT_EQ(init->GetConfigPath(), c.config);
    EXPECT_EQ(init->GetLogFilePath(), c.log);
    EXPECT_EQ(init->GetExecutablePath(), c.exe);
  }
}

TEST(ServiceInitTest, ProcessWideInstanceIsOne) { EXPECT_EQ(&GetServiceInit(), &GetServiceInit()); }

}  // namespace
}  // namespace clar
