// The plugin's process entry: one request in, one reply out, exit status 0.
// Only the Capture command, which people run by hand, ends with another
// status when it fails.

#include <cstdio>

#include "common/app/app.h"
#include "common/base/format.h"
#include "common/pluginUtils/process_io.h"
#include "common/pluginUtils/process_mitigations.h"
#include "common/runtime/util/process.h"
#include "src/capture/capture.h"
#include "src/startup.h"

namespace {

// The process's exit status.
int Run(int argc, char** argv) {
  const std::vector<std::string> args = pluginUtils::CommandLineArgs(argc, argv);
  std::vector<const char*> raw;
  for (const std::string& a : args) raw.push_back(a.c_str());
  util::SetProcessArgs(static_cast<int>(raw.size()), raw.data());

  auto created = plugin::CreateLogger();
  if (!created.ok()) {
    const std::string text = base::Sprintf("Error while initializing a logger: %s", created.error());
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  const std::shared_ptr<logger::Log> log = std::move(created).value();
  int status = 0;
  const base::Error err = app::Create(
      [&args, log = log](const std::vector<std::string>&) { return plugin::StartupAction(args, log); }, args, app::StandardOutput(),
      {capture::AppCommand(log, [&status] { status = capture::kFailedExitStatus; })});
  // The start-up reconfigured this same logger at the configured level.
  if (err) log->Error("", "MAIN_ERROR", "unable to process request: %s", err);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  pluginUtils::ApplyProcessMitigations();
  pluginUtils::RestrictDllSearch();
  pluginUtils::SetBinaryStdio();
  int status = 0;
  try {
    status = Run(argc, argv);
  } catch (...) {
    // Whatever happened, the run ends with status 0.
  }
  pluginUtils::ExitNow(status);
}
