/*
 * Logs the start, regular progress and end of one long phase. A background task shares State and
 * waits for each multiple of the interval after start, logging progress unless ended is signalled
 * first, then signals stopped. The destructor signals ended and waits for stopped while a task
 * runs before writing the finish line, which therefore comes last.
 */
#include "src/microsoft/wua/phase_watcher.h"

#include <algorithm>

#include "common/base/background_task.h"
#include "common/base/format.h"
#include "common/base/waitable_event.h"

namespace wua {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Shared with the background task, which may outlive nothing of it: the
// watcher waits for the task's end before it goes.
struct PhaseWatcher::State {
  std::shared_ptr<logger::Log> log;
  std::string txid;
  std::string activity;
  milliseconds interval;
  Clock::time_point start = Clock::now();
  base::WaitableEvent ended;
  base::WaitableEvent stopped;

  void Watch() {
    // Deadlines count from start, so a late wakeup shifts none of the later ones: with 30 ms they
    // fall at 30, 60 and 90 ms, and each line names that planned time.
    for (int64_t n = 1;; ++n) {
      const milliseconds after = interval * n;
      if (ended.WaitUntil(start + after)) break;
      log->Info(txid, "still %s after %s", activity, ElapsedText(after));
    }
    stopped.Signal();
  }
};

PhaseWatcher::PhaseWatcher(std::shared_ptr<logger::Log> log, std::string txid, std::string activity,
                           milliseconds interval)
    : state_(std::make_shared<State>()) {
  state_->log = std::move(log);
  state_->txid = std::move(txid);
  state_->activity = std::move(activity);
  // With zero every deadline would equal start, and the loop would log without pause.
  state_->interval = std::max(interval, milliseconds(1));
  state_->log->Info(state_->txid, "started %s", state_->activity);
  // Without a task the phase still gets its first and last line.
  watching_ = !base::StartBackgroundTask([state = state_] { state->Watch(); });
}

PhaseWatcher::~PhaseWatcher() {
  state_->ended.Signal();
  while (watching_ && !state_->stopped.WaitUntil(Clock::now() + std::chrono::hours(1))) {
  }
  const auto elapsed = std::chrono::duration_cast<milliseconds>(Clock::now() - state_->start);
  state_->log->Info(state_->txid, "finished %s after %s", state_->activity, ElapsedText(elapsed));
}

std::string ElapsedText(milliseconds elapsed) {
  const int64_t ms = elapsed.count();
  if (ms < 1000) return base::Sprintf("%d ms", ms);
  const int64_t seconds = ms / 1000;
  if (seconds < 60) return base::Sprintf("%d s", seconds);
  if (seconds % 60 == 0) return base::Sprintf("%d min", seconds / 60);
  return base::Sprintf("%d min %d s", seconds / 60, seconds % 60);
}

}  // namespace wua
