#include "common/base/background_task.h"

#include <system_error>
#include <thread>

namespace base {

Error StartBackgroundTask(std::function<void()> task) {
  try {
    std::thread([task = std::move(task)] {
      try {
        task();
      } catch (...) {
        // As on Windows: an escaped failure must not end the process.
      }
    }).detach();
  } catch (const std::system_error& e) {
    return NewError(std::string("cannot start a thread: ") + e.what());
  }
  return {};
}

}  // namespace base
