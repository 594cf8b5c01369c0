// Runs the plugin's DISM step (dism::CabInstall::ExecDism) inside a process of
// the same build as the plugin and tells what file-system redirection looked
// like on the calling thread before and after it:
//   wow64_driver.exe <package path> <probe path>
// prints one JSON line {"is_64bit_os", "probe_before", "probe_after",
// "stdout", "stderr", "error"}, where probe_* says whether <probe path> was
// visible. A probe named under System32 of a file that exists only in
// SysWOW64 is visible exactly while redirection is on.
#include <fcntl.h>
#include <io.h>

#include <chrono>
#include <cstdio>
#include <string>

#include <windows.h>

#include <nlohmann/json.hpp>

#include "common/base/file_system_seam.h"
#include "common/base/process_launcher.h"
#include "common/base/system_message.h"
#include "common/base/windows/wide.h"
#include "common/pluginUtils/os.h"
#include "common/runtime/logger/logger.h"
#include "src/microsoft/dism/cab_install.h"

namespace {

bool Visible(const std::string& path) {
  return GetFileAttributesW(base::Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  if (argc != 3) {
    std::fprintf(stderr, "usage: wow64_driver <package path> <probe path>\n");
    return 2;
  }
  const std::string package = argv[1];
  const std::string probe = argv[2];
  nlohmann::json out = {{"is_64bit_os", pluginUtils::Is64BitOS()}, {"probe_before", Visible(probe)}};
  // This program is its own start-up: it hands the installer the system's
  // launcher, file system and message table itself.
  dism::InstallOptions options;
  options.logger = logger::Get();
  options.transaction_id = "wow64-driver";
  options.package_path = package;
  options.time_limit = std::chrono::seconds(60);
  options.executor = dism::kDismExecutor;
  options.launcher = base::SystemProcessLauncher();
  options.files = base::LocalFileSystem();
  options.message_lookup = base::SystemMessage;
  dism::CabInstall install(std::move(options));
  const interfaces::InstallOutcome outcome = install.ExecDism(package);
  out["probe_after"] = Visible(probe);
  out["stdout"] = outcome.stdout_text;
  out["stderr"] = outcome.stderr_text;
  out["error"] = outcome.error ? outcome.error.Text() : "";
  std::printf("%s\n", out.dump().c_str());
  return 0;
}
