#pragma once
// A process launcher for the Linux tests of the code that runs programs:
// programs are found and answered from a script, and every call is recorded.

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/base/process_launcher.h"

namespace fakes {

struct LaunchCall {
  std::string program;
  std::vector<std::string> args;
  std::optional<std::chrono::steady_clock::time_point> deadline;
  bool waited = true;  // Run; false for Start
};

class FakeLauncher final : public base::ProcessLauncher {
 public:
  // A name FindSystemProgram finds, and the full path it gives for it.
  void AddProgram(const std::string& name, const std::string& full_path);
  // What Run of `program` (the full path) answers; the last answer given
  // repeats. Without one, a run exits with code 0 and no output.
  void AnswerRun(const std::string& program, base::Result<base::ProcessOutcome> answer);
  // Called during Run, before the answer, to act as the program would (write
  // files, sleep past the deadline, ...).
  void OnRun(const std::string& program, std::function<void(const LaunchCall&)> action);

  std::vector<LaunchCall> Calls() const;

  base::Result<std::string> FindSystemProgram(const std::string& name) override;
  base::Result<base::ProcessOutcome> Run(const std::string& program, const std::vector<std::string>& args,
                                         std::optional<std::chrono::steady_clock::time_point> deadline) override;
  base::Error Start(const std::string& program, const std::vector<std::string>& args) override;

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::string> programs_;
  std::map<std::string, std::vector<base::Result<base::ProcessOutcome>>> answers_;
  std::map<std::string, std::function<void(const LaunchCall&)>> actions_;
  std::vector<LaunchCall> calls_;
};

}  // namespace fakes
