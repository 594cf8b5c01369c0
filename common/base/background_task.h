#pragma once
// Starting a task on a thread of its own that nobody waits for: the request
// reader and the time-limited work hand their one result over and end, or
// end with the process. On Windows these are the system's own threads: under
// Wine, threads of the MinGW runtime that start while another one ends were
// seen never to run, or to crash inside that runtime.

#include <functional>

#include "common/base/error.h"

namespace base {

// Runs `task` on a new thread and returns at once. Fails only when no thread
// could be made; `task` then has not run.
Error StartBackgroundTask(std::function<void()> task);

}  // namespace base
