#pragma once
// Running outside programs for the feature update (PowerShell, the update
// box), behind an interface so that the flows can be tested.

#include <memory>
#include <string>
#include <vector>

#include "common/base/error.h"
#include "common/base/process_launcher.h"

namespace featureupdate {

class CmdExecutor {
 public:
  virtual ~CmdExecutor() = default;
  // Runs the program to its end and gives its standard output. Fails when it
  // cannot be started or ends with a non-zero exit code.
  virtual base::Result<std::string> Output(const std::string& program, const std::vector<std::string>& args) = 0;
  // Starts the program without waiting.
  virtual base::Error Start(const std::string& program, const std::vector<std::string>& args) = 0;
};

// The executor on the system's process launcher. A program without a folder
// is one of Windows' own and runs from the system folder only, never from
// the search path; a program with a folder runs as it is named.
class ExecImpl final : public CmdExecutor {
 public:
  explicit ExecImpl(std::shared_ptr<base::ProcessLauncher> launcher) : launcher_(std::move(launcher)) {}

  base::Result<std::string> Output(const std::string& program, const std::vector<std::string>& args) override;
  base::Error Start(const std::string& program, const std::vector<std::string>& args) override;

 private:
  base::Result<std::string> Resolve(const std::string& program);

  std::shared_ptr<base::ProcessLauncher> launcher_;
};

// Runs "powershell -NoProfile -NonInteractive -command <command> <args...>"
// and gives its output with the surrounding white space removed; on failure
// empty text and the executor's error.
base::Result<std::string> PowershellCall(CmdExecutor& executor, const std::string& command,
                                         const std::vector<std::string>& args = {});

}  // namespace featureupdate
