#pragma once
// Starting programs: the installers and the feature update run DISM, expand,
// PowerShell and WindowsUpdateBox.exe through this interface, so that they can
// be tested with a substitute (tests/fakes/process).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/base/error.h"

namespace base {

struct ProcessOutcome {
  std::string stdout_text;  // everything the program wrote, in full
  std::string stderr_text;
  uint32_t exit_code = 0;
  bool killed_at_deadline = false;  // the deadline passed and the program was killed
};

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;

  // The full path of one of Windows' own programs ("dism", "expand",
  // "powershell"), in the system folder and nowhere else: a program of that
  // name in the working folder or on PATH is never the one that runs. A
  // program that is not there is "exec: \"<name>\": executable file not
  // found in %PATH%", the text of a failed search.
  virtual Result<std::string> FindSystemProgram(const std::string& name) = 0;

  // Runs the program with the arguments (joined into one command line so that
  // CommandLineToArgvW gives them back unchanged), collects both outputs and
  // waits for its end. At the deadline the program and everything it started
  // are killed, and the outcome says so; that is the only kill: without a
  // deadline, or when the program ends in time, what it started runs on, also
  // after the plugin. The program's end is its own process's end: a helper it
  // started that still holds the output pipes is not waited for beyond a
  // short grace (kOutputGrace). The clock is read on every pass, so output
  // that keeps coming stretches neither the deadline nor the grace. The
  // program inherits its three streams and no other handle; where that
  // cannot be arranged it is not started. It starts in the system folder,
  // with the system folders as its PATH and this process's other variables
  // (child_environment.h), whatever the plugin's working folder and PATH
  // are. Of each output the first kMaxOutputBytes are kept and the rest is
  // read and dropped, also by the last read after the program's end, so
  // that a program that writes without end cannot exhaust the plugin's
  // memory. The error is set only when the program could not be started; a
  // non-zero exit code is no error here.
  virtual Result<ProcessOutcome> Run(const std::string& program, const std::vector<std::string>& args,
                                     std::optional<std::chrono::steady_clock::time_point> deadline) = 0;

  // Starts the program (a full path) in the same places as Run and returns
  // without waiting.
  virtual Error Start(const std::string& program, const std::vector<std::string>& args) = 0;
};

// The operating system's launcher.
std::shared_ptr<ProcessLauncher> SystemProcessLauncher();

// How long a program's outputs are still read after it has ended.
inline constexpr std::chrono::milliseconds kOutputGrace{2000};

// How much of each output of a program is kept: far more than DISM or expand
// ever write, and little enough for a 32-bit process.
inline constexpr std::size_t kMaxOutputBytes = std::size_t{16} << 20;

// The run error of a program that ended with a non-zero code: "exit status "
// and the code in decimal below 65536, else "0x" and lower-case hexadecimal.
Error ExitStatusError(uint32_t code);

}  // namespace base
