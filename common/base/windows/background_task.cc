#include "common/base/background_task.h"

#include <windows.h>

#include <memory>
#include <vector>

#include "common/base/system_error.h"

namespace base {
namespace {

// The threads of the background tasks never end by themselves: one whose
// task is done waits for the next task, and all of them end with the
// process. Under Wine, the end of a thread that raced the end of the process
// (or the start of the next thread) was seen to take the whole process down
// now and then. A task never waits for a busy thread: it gets an idle one or
// a thread of its own.
class Workers {
 public:
  Error Post(std::function<void()> task) {
    AcquireSRWLockExclusive(&lock_);
    if (idle_ > pending_.size()) {
      pending_.push_back(std::move(task));
      ReleaseSRWLockExclusive(&lock_);
      WakeConditionVariable(&wake_);
      return {};
    }
    ReleaseSRWLockExclusive(&lock_);
    auto first = std::make_unique<std::function<void()>>(std::move(task));
    auto* start = new Start{this, first.get()};
    HANDLE thread = CreateThread(nullptr, 0, Work, start, 0, nullptr);
    if (thread == nullptr) {
      delete start;
      return NewSystemError(GetLastError(), "cannot start a thread: ");
    }
    first.release();  // the thread owns it now
    CloseHandle(thread);
    return {};
  }

 private:
  struct Start {
    Workers* workers;
    std::function<void()>* task;
  };

  static DWORD WINAPI Work(void* param) {
    std::unique_ptr<Start> start(static_cast<Start*>(param));
    Workers* workers = start->workers;
    std::function<void()> task = std::move(*std::unique_ptr<std::function<void()>>(start->task));
    start.reset();
    while (true) {
      Run(task);
      task = workers->Next();
    }
  }

  static void Run(std::function<void()>& task) {
    try {
      task();
    } catch (...) {
      // Tasks catch their own failures and say what they mean; one that still
      // escapes must not end the process, whose one reply is still due.
    }
    task = nullptr;  // what it holds goes now, not when the next task comes
  }

  std::function<void()> Next() {
    AcquireSRWLockExclusive(&lock_);
    ++idle_;
    while (pending_.empty()) SleepConditionVariableSRW(&wake_, &lock_, INFINITE, 0);
    std::function<void()> task = std::move(pending_.back());
    pending_.pop_back();
    --idle_;
    ReleaseSRWLockExclusive(&lock_);
    return task;
  }

  SRWLOCK lock_ = SRWLOCK_INIT;
  CONDITION_VARIABLE wake_ = CONDITION_VARIABLE_INIT;
  std::vector<std::function<void()>> pending_;  // handed to idle threads, not yet taken
  size_t idle_ = 0;
};

// Made before main and never destroyed: its threads outlive every object.
Workers* const kWorkers = new Workers;

}  // namespace

Error StartBackgroundTask(std::function<void()> task) { return kWorkers->Post(std::move(task)); }

}  // namespace base
