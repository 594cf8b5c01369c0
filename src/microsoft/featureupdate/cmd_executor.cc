/*
 * Runs outside programs through a shared process launcher. Resolve decides where a program comes
 * from, Output runs it to its end and turns a non-zero exit code into an error, and Start launches
 * it without waiting. PowershellCall builds a fixed PowerShell command line on any CmdExecutor and
 * trims the output.
 */
#include "src/microsoft/featureupdate/cmd_executor.h"

#include "common/base/status_macros.h"
#include "common/base/strings.h"

namespace featureupdate {
namespace {

// Any colon, backslash or slash counts as a folder. "C:\\box\\x.exe" runs as named, while
// "powershell" goes through FindSystemProgram.
bool HasFolder(const std::string& program) { return program.find_first_of(":\\/") != std::string::npos; }

}  // namespace

base::Result<std::string> ExecImpl::Resolve(const std::string& program) {
  if (HasFolder(program)) return program;
  return launcher_->FindSystemProgram(program);
}

base::Result<std::string> ExecImpl::Output(const std::string& program, const std::vector<std::string>& args) {
  ASSIGN_OR_RETURN(auto path, Resolve(program));
  // std::nullopt passes no deadline, so the run has no time limit of its own.
  ASSIGN_OR_RETURN(auto outcome, launcher_->Run(path, args, std::nullopt));
  // Exit code 3 gives "exit status 3", and the standard output of that run is dropped.
  if (outcome.exit_code != 0) return base::ExitStatusError(outcome.exit_code);
  return outcome.stdout_text;
}

base::Error ExecImpl::Start(const std::string& program, const std::vector<std::string>& args) {
  ASSIGN_OR_RETURN(auto path, Resolve(program));
  return launcher_->Start(path, args);
}

base::Result<std::string> PowershellCall(CmdExecutor& executor, const std::string& command,
                                         const std::vector<std::string>& args) {
  // Neither a profile script (which a user may be able to write) nor a
  // prompt that would wait for an answer no one gives.
  std::vector<std::string> all{"-NoProfile", "-NonInteractive", "-command", command};
  // The caller's arguments follow the command, each as a separate argument, so "a b" stays one
  // argument.
  all.insert(all.end(), args.begin(), args.end());
  ASSIGN_OR_RETURN(auto out, executor.Output("powershell", all));
  // "  42 \r\n" becomes "42".
  return std::string(base::Trim(out));
}

}  // namespace featureupdate
