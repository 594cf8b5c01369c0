#pragma once
// A single-value hand-over between two threads: one side sets the value once,
// the other waits for it until a deadline. Used where a background task hands
// its one result to a caller that may stop waiting; share it through a
// shared_ptr so that a producer outliving the caller stays safe.

#include <atomic>
#include <chrono>
#include <optional>
#include <utility>

#include "common/base/waitable_event.h"

namespace base {

template <class T>
class OneShot {
 public:
  OneShot() = default;
  OneShot(const OneShot&) = delete;
  OneShot& operator=(const OneShot&) = delete;

  // Hands `value` over. Only the first call counts; later ones return false
  // and drop their value.
  bool Set(T value) {
    if (claimed_.exchange(true)) return false;
    value_.emplace(std::move(value));
    ready_.store(true, std::memory_order_release);
    event_.Signal();
    return true;
  }

  // Waits until the value is set or `deadline` passes and takes the value
  // out; nullopt when the deadline came first or the value was taken before.
  // A deadline in the past still takes a value that is already there.
  std::optional<T> WaitUntil(std::chrono::steady_clock::time_point deadline) {
    event_.WaitUntil(deadline);
    // The value is complete once `ready_` reads true; it is taken only once.
    if (!ready_.load(std::memory_order_acquire) || taken_.exchange(true)) return std::nullopt;
    std::optional<T> taken = std::move(value_);
    value_.reset();
    return taken;
  }

 private:
  WaitableEvent event_;
  std::atomic<bool> claimed_{false};  // a Set has begun
  std::atomic<bool> ready_{false};    // the value is in place
  std::atomic<bool> taken_{false};
  std::optional<T> value_;
};

}  // namespace base
