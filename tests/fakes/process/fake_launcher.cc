/*
 * Stands in for base::ProcessLauncher with scripted programs. AddProgram feeds FindSystemProgram,
 * AnswerRun queues answers per program path, OnRun sets an action per path, and Run and Start
 * append each call to the journal that Calls returns. One mutex guards all of this state. Run
 * releases the mutex while the action runs, so an action may call back into the launcher, for
 * example Calls, without deadlocking.
 */
#include "tests/fakes/process/fake_launcher.h"

namespace fakes {

void FakeLauncher::AddProgram(const std::string& name, const std::string& full_path) {
  std::lock_guard<std::mutex> lock(mu_);
  programs_[name] = full_path;
}

void FakeLauncher::AnswerRun(const std::string& program, base::Result<base::ProcessOutcome> answer) {
  std::lock_guard<std::mutex> lock(mu_);
  answers_[program].push_back(std::move(answer));
}

void FakeLauncher::OnRun(const std::string& program, std::function<void(const LaunchCall&)> action) {
  std::lock_guard<std::mutex> lock(mu_);
  actions_[program] = std::move(action);
}

std::vector<LaunchCall> FakeLauncher::Calls() const {
  std::lock_guard<std::mutex> lock(mu_);
  return calls_;
}

base::Result<std::string> FakeLauncher::FindSystemProgram(const std::string& name) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = programs_.find(name);
  if (it == programs_.end()) {
    return base::NewError("exec: \"" + name + "\": executable file not found in %PATH%");
  }
  return it->second;
}

base::Result<base::ProcessOutcome> FakeLauncher::Run(const std::string& program, const std::vector<std::string>& args,
                                                     std::optional<std::chrono::steady_clock::time_point> deadline) {
  LaunchCall call{program, args, deadline, true};
  std::function<void(const LaunchCall&)> action;
  {
    std::lock_guard<std::mutex> lock(mu_);
    calls_.push_back(call);
    if (auto it = actions_.find(program); it != actions_.end()) action = it->second;
  }
  if (action) action(call);
  std::lock_guard<std::mutex> lock(mu_);
  auto it = answers_.find(program);
  // Answers are consumed from the front, but the last one is kept. With answers A and B queued,
  // runs give A, B, B, and so on. With none queued, a run gives a default ProcessOutcome.
  if (it == answers_.end() || it->second.empty()) return base::ProcessOutcome{};
  base::Result<base::ProcessOutcome> answer = it->second.front();
  if (it->second.size() > 1) it->second.erase(it->second.begin());
  return answer;
}

base::Error FakeLauncher::Start(const std::string& program, const std::vector<std::string>& args) {
  std::lock_guard<std::mutex> lock(mu_);
  calls_.push_back({program, args, std::nullopt, false});
  return {};
}

}  // namespace fakes
