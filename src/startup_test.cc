#include "src/startup.h"

#include <gtest/gtest.h>

namespace plugin {
namespace {

TEST(PluginHomeDirTest, DefaultNameAtTheEndIsRemoved) {
  const char* kDefault = "os-patching_agent_plugin_cfg.json";
  struct Case {
    const char* config_path;
    const char* default_name;
    const char* want;
  } cases[] = {
      {"C:\\A\\os-patching_agent_plugin_cfg.json", kDefault, "C:\\A\\"},
      {"os-patching_agent_plugin_cfg.json", kDefault, ""},
      {"C:\\A\\plugin.json", kDefault, "C:\\A\\plugin.json"},
      {"C:\\A\\x-os-patching_agent_plugin_cfg.json", kDefault, "C:\\A\\x-"},
      // Six or more arguments: the default name was replaced by argument 1.
      {"C:\\A\\cfg.json", "C:\\A\\cfg.json", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PluginHomeDir(c.config_path, c.default_name), c.want) << c.config_path;
}

TEST(DefaultNamesTest, StartAsTheDocumentedFileNames) {
  EXPECT_EQ(DefaultConfigFileName(), "os-patching_agent_plugin_cfg.json");
  EXPECT_EQ(DefaultLogFileName(), "vtl_os_patching_plugin.log");
}

}  // namespace
}  // namespace plugin
