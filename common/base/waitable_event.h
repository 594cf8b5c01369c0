#pragma once
// A flag one thread raises and others wait for until a deadline. On Windows
// it is an event object of the system, so that waiting involves neither the
// MinGW thread runtime nor its conversion of steady deadlines to the system
// clock.

#include <chrono>
#include <memory>

namespace base {

class WaitableEvent {
 public:
  WaitableEvent();
  ~WaitableEvent();
  WaitableEvent(const WaitableEvent&) = delete;
  WaitableEvent& operator=(const WaitableEvent&) = delete;

  // Raises the flag; it stays raised.
  void Signal();
  // True once the flag is raised; false when `deadline` came first. A
  // deadline in the past only looks.
  bool WaitUntil(std::chrono::steady_clock::time_point deadline);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace base
