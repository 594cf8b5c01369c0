#include "common/base/waitable_event.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "common/base/windows/scoped_handle.h"

namespace base {

struct WaitableEvent::Impl {
  win::ScopedHandle event{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

WaitableEvent::WaitableEvent() : impl_(std::make_unique<Impl>()) {}
WaitableEvent::~WaitableEvent() = default;

void WaitableEvent::Signal() { SetEvent(impl_->event.Get()); }

bool WaitableEvent::WaitUntil(std::chrono::steady_clock::time_point deadline) {
  // Waits of at most about 24 days each, so that a far deadline never meets
  // INFINITE or wraps the 32-bit count of milliseconds.
  constexpr int64_t kLongestWaitMs = 0x7FFFFFFF;
  while (true) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const auto wait_ms = static_cast<DWORD>(std::clamp<int64_t>(left.count(), 0, kLongestWaitMs));
    const DWORD r = WaitForSingleObject(impl_->event.Get(), wait_ms);
    if (r == WAIT_OBJECT_0) return true;
    if (r != WAIT_TIMEOUT || left.count() <= kLongestWaitMs) return false;
  }
}

}  // namespace base
