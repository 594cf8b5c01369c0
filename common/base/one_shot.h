#pragma once
// A single-value hand-over between two threads: one side sets the value once,
// the other waits for it until a deadline. Used where a background task hands
// its one result to a caller that may stop waiting; share it through a
// shared_ptr so that a producer outliving the caller stays safe.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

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
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (set_) return false;
      value_.emplace(std::move(value));
      set_ = true;
    }
    cv_.notify_all();
    return true;
  }

  // Waits until the value is set or `deadline` passes and takes the value
  // out; nullopt when the deadline came first or the value was taken before.
  // A deadline in the past still takes a value that is already there.
  std::optional<T> WaitUntil(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_until(lock, deadline, [this] { return set_; });
    std::optional<T> taken = std::move(value_);
    value_.reset();
    return taken;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool set_ = false;
  std::optional<T> value_;
};

}  // namespace base
