#include "common/base/background_task.h"

#include <windows.h>

#include <memory>

#include "common/base/system_error.h"

namespace base {
namespace {

DWORD WINAPI RunTask(void* param) {
  {
    std::unique_ptr<std::function<void()>> task(static_cast<std::function<void()>*>(param));
    try {
      (*task)();
    } catch (...) {
      // Tasks catch their own failures and say what they mean; one that still
      // escapes must not end the process, whose one reply is still due.
    }
  }
  return 0;
}

}  // namespace

Error StartBackgroundTask(std::function<void()> task) {
  auto owned = std::make_unique<std::function<void()>>(std::move(task));
  HANDLE thread = CreateThread(nullptr, 0, RunTask, owned.get(), 0, nullptr);
  if (thread == nullptr) return NewSystemError(GetLastError(), "cannot start a thread: ");
  owned.release();  // the thread owns it now
  CloseHandle(thread);
  return {};
}

}  // namespace base
