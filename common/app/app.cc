#include "common/app/app.h"

#include <cstdio>

#include <CLI/CLI.hpp>

#include "common/base/format.h"

namespace app {
namespace {

constexpr char kVersionCommand[] = "Version";

// Long flags may be written with one dash or two, and the short ones with two.
std::string NormalizeFlag(const std::string& arg) {
  if (arg == "-help" || arg == "--h") return "--help";
  if (arg == "-version" || arg == "--v") return "--version";
  return arg;
}

bool IsFlag(const std::string& arg) { return arg.size() > 1 && arg[0] == '-' && arg != "--"; }

struct Application {
  CLI::App cli;
  CLI::App* version = nullptr;
  CLI::App* help = nullptr;
  std::vector<std::pair<CLI::App*, const Command*>> commands;

  // The application's own help, also when a command was selected.
  std::string Help() { return cli.get_formatter()->make_help(&cli, cli.get_name(), CLI::AppFormatMode::Normal); }
};

void Configure(Application& a, const Metadata& m, const std::vector<Command>& commands) {
  const StringFileInfo& s = m.StringInfo;
  a.cli.name(s.Filename);
  a.cli.description(s.Description);
  a.cli.footer("VERSION: " + s.ProductVersion + "\nCOPYRIGHT: " + s.Copyright +
               "\nCOMPILED: " + m.CompiledOn.FormatRfc3339Nano() + "\n");
  a.cli.set_help_flag("-h,--help", "show help");
  a.cli.set_version_flag("-v,--version", s.Filename + " version " + s.ProductVersion, "print the version");
  // Everything from the first argument that is no command or known flag on
  // belongs to the default action.
  a.cli.prefix_command();
  a.version = a.cli.add_subcommand(kVersionCommand, "Binary Version Information");
  a.version->group(s.ProductName);
  a.help = a.cli.add_subcommand("help", "Shows a list of commands or help for one command");
  a.help->alias("h");
  for (const Command& c : commands) {
    CLI::App* sub = a.cli.add_subcommand(c.name, c.usage);
    // Everything after the name is the command's own to read.
    sub->prefix_command();
    sub->set_help_flag();
    a.commands.emplace_back(sub, &c);
  }
}

base::Error RunVersion(const Output& out) {
  base::Error err = WriteVersion(out.write);
  out.close();
  return err;
}

}  // namespace

Output StandardOutput() {
  return Output{
      [](std::string_view bytes) -> base::Error {
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
          return base::NewError("write to standard output failed");
        }
        return {};
      },
      [] { std::fclose(stdout); }};
}

base::Error Create(const Execute& action, const std::vector<std::string>& argv, const Output& out,
                   const std::vector<Command>& commands) {
  const Metadata metadata = GetMetadata().metadata;  // a metadata error is not fatal
  Application a;
  Configure(a, metadata, commands);

  const std::vector<std::string> args(argv.begin() + (argv.empty() ? 0 : 1), argv.end());
  std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them reversed
  if (!reversed.empty()) reversed.back() = NormalizeFlag(reversed.back());
  try {
    a.cli.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    return out.write(a.Help());
  } catch (const CLI::CallForVersion& e) {
    return out.write(std::string(e.what()) + "\n");
  } catch (const CLI::ParseError& e) {
    // The usage error is what is reported, whether or not its text was written.
    static_cast<void>(out.write(base::Sprintf("Incorrect Usage: %s\n\n%s", e.what(), a.Help())));
    return base::NewError(e.what());
  }
  if (a.version->parsed()) {
    if (!a.version->remaining().empty() && IsFlag(a.version->remaining().front())) {
      const std::string msg = "flag provided but not defined: " + a.version->remaining().front();
      static_cast<void>(out.write("Incorrect Usage: " + msg + "\n\n" + a.Help()));
      return base::NewError(msg);
    }
    return RunVersion(out);
  }
  if (a.help->parsed()) return out.write(a.Help());
  for (const auto& [sub, command] : a.commands) {
    if (sub->parsed()) return command->action(sub->remaining());
  }
  const std::vector<std::string> rest = a.cli.remaining();
  if (!rest.empty() && IsFlag(rest.front())) {
    const std::string msg = "flag provided but not defined: " + rest.front();
    static_cast<void>(out.write("Incorrect Usage: " + msg + "\n\n" + a.Help()));
    return base::NewError(msg);
  }
  return action(args);
}

}  // namespace app
