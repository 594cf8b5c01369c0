#pragma once
// Starting a task on a thread that nobody waits for: the request reader and
// the time-limited work hand their one result over and end, or end with the
// process. On Windows these are the system's own threads (under Wine,
// threads of the MinGW runtime that start while another one ends were seen
// never to run, or to crash inside that runtime), and they never end by
// themselves: a thread whose task is done waits for the next one.

#include <functional>

#include "common/base/error.h"

namespace base {

// Runs `task` at once on a thread of its own (a new one, or one whose
// earlier task is done) and returns. Fails only when no thread could be
// made; `task` then has not run.
Error StartBackgroundTask(std::function<void()> task);

}  // namespace base
