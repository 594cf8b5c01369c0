#pragma once
// An owned COM interface reference, released on destruction.

#include <unknwn.h>

#include <cassert>
#include <utility>

namespace base::win {

// What operator-> hands out: the interface with AddRef and Release made
// private, so that `ptr->Release()` does not compile and the count stays the
// holder's business. Never instantiated; only a view of the real object.
// COM interfaces have no virtual destructor by design (Release destroys).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
template <class T>
class NoAddRefRelease : public T {
 protected:
  ~NoAddRefRelease() = default;

 private:
  ULONG STDMETHODCALLTYPE AddRef() override = 0;
  ULONG STDMETHODCALLTYPE Release() override = 0;
};
#pragma GCC diagnostic pop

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
  NoAddRefRelease<T>* operator->() const {
    assert(ptr_ != nullptr);
    return static_cast<NoAddRefRelease<T>*>(ptr_);
  }
  explicit operator bool() const { return ptr_ != nullptr; }
  // Releases the reference; returns the count Release reports (0 when there was none).
  ULONG Reset() { return ptr_ != nullptr ? std::exchange(ptr_, nullptr)->Release() : 0; }
  // Hands the reference to the caller, who releases it.
  [[nodiscard]] T* Detach() { return std::exchange(ptr_, nullptr); }

  // For out-parameters. The holder must be empty: receiving into a held
  // reference would leak it or release it behind its users' backs.
  T** Receive() {
    assert(ptr_ == nullptr && "Receive on a holder that owns a reference");
    return &ptr_;
  }
  // The same for QueryInterface and CoCreateInstance, which take void**.
  void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }

 private:
  T* ptr_ = nullptr;
};

}  // namespace base::win
