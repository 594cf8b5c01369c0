#pragma once
// Long work of the update agent made visible in the log: a search, a
// download or an install has no time limit of its own, and whoever reads the
// log wants to know whether it is stuck. The agent's calls block the thread
// that makes them, so the lines in between come from a background task.

#include <chrono>
#include <memory>
#include <string>

#include "common/runtime/logger/logger.h"

namespace wua {

// How often the program logs that a phase goes on.
inline constexpr std::chrono::milliseconds kPhaseLogInterval = std::chrono::minutes(5);

// Logs at INFO "started <activity>" when made, "still <activity> after
// <time>" every `interval` while it lives, and "finished <activity> after
// <time>" when it ends; no line comes after that one. `activity` reads
// "downloading update <id>".
class PhaseWatcher {
 public:
  PhaseWatcher(std::shared_ptr<logger::Log> log, std::string txid, std::string activity,
               std::chrono::milliseconds interval);
  ~PhaseWatcher();
  PhaseWatcher(const PhaseWatcher&) = delete;
  PhaseWatcher& operator=(const PhaseWatcher&) = delete;

 private:
  struct State;
  std::shared_ptr<State> state_;
  bool watching_ = false;  // the background task runs
};

// "250 ms", "12 s", "10 min", "12 min 5 s".
std::string ElapsedText(std::chrono::milliseconds elapsed);

}  // namespace wua
