/*
 * Runs app::Create on argument lists with a capturing Output and a default action that records
 * whether it ran and with which arguments. Each test checks which path took the arguments (default
 * action, Version command, help, version flag, an added command or a usage error) and what was
 * written or closed.
 */
#include "common/app/app.h"

#include <gtest/gtest.h>

namespace app {
namespace {

// The lambdas capture this, so a Captured must outlive every use of the Output it hands out.
struct Captured {
  std::string out;
  bool closed = false;
  Output output() {
    return Output{[this](std::string_view b) { out.append(b); return base::Error(); }, [this] { closed = true; }};
  }
};

struct Outcome {
  bool action_ran = false;
  std::vector<std::string> action_args;
  base::Error err;
  Captured io;
};

// The default action fills o through its reference capture while Create runs; writes land in o.io.
Outcome RunApp(std::vector<std::string> argv) {
  Outcome o;
  o.err = Create(
      [&o](const std::vector<std::string>& args) {
        o.action_ran = true;
        o.action_args = args;
        return base::Error();
      },
      argv, o.io.output());
  return o;
}

TEST(AppTest, DefaultActionRunsForAnythingButCommandsAndFlags) {
  // Each case has no argument, or a first one that is neither a command nor a flag; a lone "-" is
  // no flag because IsFlag needs more than one character, and a flag after a plain first argument
  // goes to the default action too.
  const std::vector<std::vector<std::string>> cases = {
      {"plugin.exe"},
      {"plugin.exe", "C:\\A\\os-patching_agent_plugin_cfg.json", "C:\\A\\x.log"},
      {"plugin.exe", "version"},  // commands match exactly, case included
      {"plugin.exe", "cfg.json", "-x"},
      {"plugin.exe", "-"},
  };
  for (const auto& argv : cases) {
    Outcome o = RunApp(argv);
    EXPECT_TRUE(o.action_ran) << argv.size();
    EXPECT_FALSE(o.err) << o.err.Text();
    EXPECT_EQ(o.action_args, std::vector<std::string>(argv.begin() + 1, argv.end()));
    EXPECT_EQ(o.io.out, "");
  }
}

TEST(AppTest, VersionCommandPrintsTheRecordAndClosesOutput) {
  // Plain arguments after Version are ignored, so the output equals that of Version alone.
  EXPECT_EQ(RunApp({"plugin.exe", "Version", "extra"}).io.out, RunApp({"plugin.exe", "Version"}).io.out);
  Outcome o = RunApp({"plugin.exe", "Version"});
  EXPECT_FALSE(o.action_ran);
  EXPECT_FALSE(o.err);
  EXPECT_TRUE(o.io.closed);
  EXPECT_EQ(o.io.out.rfind("{\"name\":\"vtl_os_patching_plugin.exe\",\"file_version\":\"1.0.991.0\",", 0), 0u)
      << o.io.out;
  EXPECT_EQ(o.io.out.back(), '}');
}

TEST(AppTest, HelpAndVersionFlags) {
  // Help comes from the short and long flags, the one-dash long form, the command and its alias;
  // each prints help that lists the Version command.
  for (const char* flag : {"-h", "--help", "-help", "help", "h"}) {
    Outcome o = RunApp({"plugin.exe", flag});
    EXPECT_FALSE(o.action_ran) << flag;
    EXPECT_FALSE(o.err) << flag;
    EXPECT_NE(o.io.out.find("Version"), std::string::npos) << flag << ": [" << o.io.out << "]";
  }
  for (const char* flag : {"-v", "--version", "-version"}) {
    Outcome o = RunApp({"plugin.exe", flag});
    EXPECT_FALSE(o.action_ran) << flag;
    // The version flag prints CLI's one-line version text, not the Version command's record.
    EXPECT_EQ(o.io.out, "vtl_os_patching_plugin.exe version 1.0.991\n") << flag;
  }
}

TEST(AppTest, FurtherCommandsGetEveryArgumentAfterTheirName) {
  std::vector<std::string> got;
  bool ran = false;
  const Command capture{"Capture", "writes a capture", [&](const std::vector<std::string>& args) {
                          ran = true;
                          got = args;
                          return base::Error();
                        }};
  auto run = [&](std::vector<std::string> argv, bool* default_ran) {
    ran = false;
    got.clear();
    Captured io;
    const base::Error err = Create(
        [&](const std::vector<std::string>&) {
          *default_ran = true;
          return base::Error();
        },
        argv, io.output(), {capture});
    EXPECT_FALSE(err) << err.Text();
    return io.out;
  };
  bool default_ran = false;
  // A flag such as -h after the command name reaches the command instead of showing help.
  run({"plugin.exe", "Capture", "--timeout", "2s", "-h", "C:\\out.json"}, &default_ran);
  EXPECT_TRUE(ran);
  EXPECT_FALSE(default_ran);
  EXPECT_EQ(got, (std::vector<std::string>{"--timeout", "2s", "-h", "C:\\out.json"}));
  run({"plugin.exe", "capture", "x"}, &default_ran);  // names match exactly
  EXPECT_FALSE(ran);
  EXPECT_TRUE(default_ran);
  // The top-level help lists the added command.
  EXPECT_NE(run({"plugin.exe", "-h"}, &default_ran).find("Capture"), std::string::npos);
}

TEST(AppTest, UnknownFlagIsAUsageError) {
  // A flag after Version is rejected, unlike plain arguments there.
  EXPECT_EQ(RunApp({"plugin.exe", "Version", "-x"}).err.Text(), "flag provided but not defined: -x");
  Outcome o = RunApp({"plugin.exe", "-x"});
  EXPECT_FALSE(o.action_ran);
  ASSERT_TRUE(o.err);
  EXPECT_EQ(o.err.Text(), "flag provided but not defined: -x");
  // The usage text starts with the message and a blank line, then the help.
  EXPECT_EQ(o.io.out.rfind("Incorrect Usage: flag provided but not defined: -x\n\n", 0), 0u) << o.io.out;
}

}  // namespace
}  // namespace app
