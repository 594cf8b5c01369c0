#pragma once
// One move-only owner for a resource handle, told apart by a traits class that
// names the handle type, its invalid value and how to close it (the Windows
// kinds are in windows/scoped_handle.h).

#include <cassert>
#include <utility>

namespace base {

template <class Traits>
class ScopedGenericHandle {
 public:
  using Handle = typename Traits::Handle;

  ScopedGenericHandle() = default;
  // Takes over a handle the caller owns.
  explicit ScopedGenericHandle(Handle handle) : handle_(handle) {}
  ~ScopedGenericHandle() { Reset(); }
  ScopedGenericHandle(ScopedGenericHandle&& other) noexcept : handle_(other.Release()) {}
  ScopedGenericHandle& operator=(ScopedGenericHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  ScopedGenericHandle(const ScopedGenericHandle&) = delete;
  ScopedGenericHandle& operator=(const ScopedGenericHandle&) = delete;

  bool IsValid() const { return handle_ != Traits::Invalid(); }
  explicit operator bool() const { return IsValid(); }
  Handle Get() const { return handle_; }

  // Closes the current handle and takes over `handle`.
  void Reset(Handle handle = Traits::Invalid()) {
    if (IsValid() && handle != handle_) Traits::Close(handle_);
    handle_ = handle;
  }
  // Hands the handle to the caller, who closes it.
  [[nodiscard]] Handle Release() { return std::exchange(handle_, Traits::Invalid()); }
  // For out-parameters. The holder must be empty: a handle held here would
  // otherwise be overwritten without being closed, or closed behind the back
  // of code that still uses it.
  Handle* Receive() {
    assert(!IsValid() && "Receive on a holder that owns a handle");
    return &handle_;
  }

 private:
  Handle handle_ = Traits::Invalid();
};

}  // namespace base
