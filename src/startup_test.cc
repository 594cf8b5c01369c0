/*
 * Tests PluginHomeDir's suffix stripping, the default file names, and StartupAction through its
 * callback form, where a lambda records the configuration and home directory that reach serve. The
 * fixture makes a temporary folder holding the same configuration under the default name and under
 * another name. It restores the process-wide default names around each test and captures standard
 * output to check what a failure prints.
 */
#include "src/startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "common/clar/service_init.h"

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
  // Streaming the path names the failing case. The last case shows that a path equal to the
  // default name leaves an empty home.
  for (const auto& c : cases) EXPECT_EQ(PluginHomeDir(c.config_path, c.default_name), c.want) << c.config_path;
}

// Independent of test order because StartupActionTest restores both names in SetUp and TearDown.
TEST(DefaultNamesTest, StartAsTheDocumentedFileNames) {
  EXPECT_EQ(DefaultConfigFileName(), "os-patching_agent_plugin_cfg.json");
  EXPECT_EQ(DefaultLogFileName(), "vtl_os_patching_plugin.log");
}

// "7s" is checked as RequestTimeout, and the DEBUG level lets the refused-mitigation lines
// through.
constexpr char kConfigJson[] = R"({
  "pluginPath": {"assessment": "/os-patching/assessment"},
  "logLevel": "DEBUG",
  "assessmentSchedule": "24h", "assessmentTimeout": "30m", "installTimeout": "2h",
  "featureUpdateTimeout": "3h", "requestTimeout": "7s"
})";

// What the start-up action handed to the server.
struct Served {
  config::OsPatchingPluginConfig cfg;
  std::string home;
};

// A folder holding a valid configuration under the default name and one
// under another name; the process-wide default names are restored for each test.
class StartupActionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DefaultConfigFileName() = "os-patching_agent_plugin_cfg.json";
    DefaultLogFileName() = "vtl_os_patching_plugin.log";
    // The plugin's logger is made once per process.
    static const bool logger_made = !CreateLogger().error();
    ASSERT_TRUE(logger_made);
    std::string templ = ::testing::TempDir() + "/startup-XXXXXX";
    // mkdtemp replaces the XXXXXX in `templ` in place, which gives each test its own folder.
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    for (const char* name : {"os-patching_agent_plugin_cfg.json", "plugin.json"}) {
      std::ofstream(dir_ + "/" + name) << kConfigJson;
    }
  }
  void TearDown() override {
    DefaultConfigFileName() = "os-patching_agent_plugin_cfg.json";
    DefaultLogFileName() = "vtl_os_patching_plugin.log";
  }

  // Runs the action; `served_` is set when it reached the server.
  base::Error Run(const std::vector<std::string>& args) {
    // Cleared so that a run which fails before serving cannot show the previous run's result.
    served_.reset();
    ::testing::internal::CaptureStdout();
    // Passes the real clock and a recording lambda, so no System or server is built.
    base::Error err = StartupAction(args, base::Time::Now, [this](const config::OsPatchingPluginConfig& cfg,
                                                 std::shared_ptr<logger::Log> log, const std::string& home) {
      EXPECT_NE(log, nullptr);
      served_ = Served{cfg, home};
    });
    stdout_ = ::testing::internal::GetCapturedStdout();
    return err;
  }

  std::string dir_;
  std::optional<Served> served_;
  std::string stdout_;
};

TEST_F(StartupActionTest, ConfigurationPathAndHomeDirectoryFromTheArguments) {
  const std::string cfg = dir_ + "/os-patching_agent_plugin_cfg.json";
  struct Case {
    std::vector<std::string> args;
    std::string home;
    std::string log_path;
  } cases[] = {
      {{"plugin.exe", cfg, dir_ + "/x.log"}, dir_ + "/", dir_ + "/x.log"},
      {{"plugin.exe", cfg}, dir_ + "/", "vtl_os_patching_plugin.log"},
      {{"plugin.exe", cfg, ""}, dir_ + "/", "vtl_os_patching_plugin.log"},
      // Another file name: the home directory is the path unchanged.
      {{"plugin.exe", dir_ + "/plugin.json"}, dir_ + "/plugin.json", "vtl_os_patching_plugin.log"},
      // Six or more: argument 1 first replaces the default name, so no home.
      {{"plugin.exe", cfg, "l.log", "a", "b", "c"}, "", "l.log"},
  };
  for (const Case& c : cases) {
    // Restores the names before each case, since the six-argument case overwrites them.
    TearDown();  // the six-argument case replaces the default names
    // A false base::Error means success; the argument count and the printed text identify a
    // failure.
    ASSERT_FALSE(Run(c.args)) << c.args.size() << " " << stdout_;
    ASSERT_TRUE(served_.has_value());
    EXPECT_EQ(served_->home, c.home) << c.args[1];
    EXPECT_EQ(served_->cfg.RequestTimeout, std::chrono::seconds(7));
    EXPECT_EQ(clar::GetServiceInit().GetConfigPath(), c.args[1]);
    // Without a usable argument 2, the log path falls back to the default log name.
    EXPECT_EQ(clar::GetServiceInit().GetLogFilePath(), c.log_path);
    EXPECT_EQ(stdout_, "");
  }
}

TEST_F(StartupActionTest, EmptyOrMissingFirstArgumentReadsTheDefaultNameInTheWorkingDirectory) {
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  // Entered so that the relative default name resolves to the folder's copy of the configuration.
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"plugin.exe", "", "x.log"},
                                               std::vector<std::string>{"plugin.exe"}}) {
    EXPECT_FALSE(Run(args)) << stdout_;
    ASSERT_TRUE(served_.has_value()) << args.size();
    EXPECT_EQ(clar::GetServiceInit().GetConfigPath(), "os-patching_agent_plugin_cfg.json");
    // The path equals the default name, so nothing is left for the home directory.
    EXPECT_EQ(served_->home, "");
  }
  ASSERT_EQ(chdir(previous), 0);
}

TEST_F(StartupActionTest, UnreadableConfigurationIsPrintedAndNothingIsServed) {
  const std::string missing = dir_ + "/absent/os-patching_agent_plugin_cfg.json";
  const base::Error err = Run({"plugin.exe", missing});
  ASSERT_TRUE(err);
  EXPECT_FALSE(served_.has_value());
  EXPECT_EQ(stdout_, "Error while reading config: " + err.Text());
  // rfind at offset 0 returns 0 only when the text starts with the prefix.
  EXPECT_EQ(err.Text().rfind("read file " + missing + ": ", 0), 0u) << err.Text();
}

}  // namespace
}  // namespace plugin
