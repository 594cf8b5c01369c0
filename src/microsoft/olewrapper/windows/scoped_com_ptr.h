#pragma once
// An owned COM interface reference, released on destruction.

#include <utility>

#include "src/microsoft/olewrapper/windows/com_headers.h"

namespace olewrapper {

template <class T>
class ScopedComPtr {
 public:
  ScopedComPtr() = default;
  // Takes over a reference the caller owns.
  explicit ScopedComPtr(T* owned) : ptr_(owned) {}
  ~ScopedComPtr() { Reset(); }
  ScopedComPtr(ScopedComPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  ScopedComPtr& operator=(ScopedComPtr&& other) noexcept {
    if (this != &other) {
      Reset();
      ptr_ = std::exchange(other.ptr_, nullptr);
    }
    return *this;
  }
  ScopedComPtr(const ScopedComPtr&) = delete;
  ScopedComPtr& operator=(const ScopedComPtr&) = delete;

  T* Get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  // Releases the reference; returns the count Release reports (0 when there was none).
  ULONG Reset() { return ptr_ != nullptr ? std::exchange(ptr_, nullptr)->Release() : 0; }
  T* Detach() { return std::exchange(ptr_, nullptr); }
  // For out-parameters of QueryInterface and CoCreateInstance.
  void** ReceiveVoid() {
    Reset();
    return reinterpret_cast<void**>(&ptr_);
  }

 private:
  T* ptr_ = nullptr;
};

}  // namespace olewrapper
