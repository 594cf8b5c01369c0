/*
 * A manual-reset event on a mutex and condition variable: once Signal raises it, it stays raised,
 * and every wait, current or later, returns true.
 */
#include "common/base/waitable_event.h"

#include <condition_variable>
#include <mutex>

namespace base {

struct WaitableEvent::Impl {
  std::mutex mu;
  std::condition_variable cv;
  bool raised = false;
};

WaitableEvent::WaitableEvent() : impl_(std::make_unique<Impl>()) {}
WaitableEvent::~WaitableEvent() = default;

void WaitableEvent::Signal() {
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->raised = true;
  }
  // Notified after the lock is released; the flag was set under the lock, so no waiter misses it.
  impl_->cv.notify_all();
}

bool WaitableEvent::WaitUntil(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(impl_->mu);
  // The predicate makes this return the flag, false only when the deadline passed with it unset.
  return impl_->cv.wait_until(lock, deadline, [this] { return impl_->raised; });
}

}  // namespace base
