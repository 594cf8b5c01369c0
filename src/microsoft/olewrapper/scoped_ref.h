#pragma once
// A move-only owner of one wrapper reference (a Dispatch or an Unknown) that
// gives it up through Release exactly once: on Reset or on destruction.
// Holders declared one after another release in the reverse order, so the
// order of declaration is the order of taking and the reverse of giving up.

#include <memory>
#include <type_traits>
#include <utility>

#include "common/base/error.h"
#include "src/microsoft/olewrapper/dispatch.h"
#include "src/microsoft/olewrapper/unknown.h"

namespace olewrapper {

template <class T>
class ScopedRef {
 public:
  // What T::Release reports: the remaining count of a Dispatch, nothing for an Unknown.
  using Count = decltype(std::declval<T&>().Release());

  ScopedRef() = default;
  // Takes over a reference the caller owns; null holds nothing.
  explicit ScopedRef(std::unique_ptr<T> owned) : ref_(std::move(owned)) {}
  ~ScopedRef() { Reset(); }
  ScopedRef(ScopedRef&& other) noexcept = default;
  ScopedRef& operator=(ScopedRef&& other) noexcept {
    if (this != &other) {
      Reset();
      ref_ = std::move(other.ref_);
    }
    return *this;
  }
  ScopedRef(const ScopedRef&) = delete;
  ScopedRef& operator=(const ScopedRef&) = delete;

  T* get() const { return ref_.get(); }
  T& operator*() const { return *ref_; }
  T* operator->() const { return ref_.get(); }
  explicit operator bool() const { return ref_ != nullptr; }

  // Gives the reference up now, where a step must release at a given moment;
  // the holder is empty afterwards and its destructor does nothing.
  Count Reset() {
    std::unique_ptr<T> ref = std::move(ref_);
    if constexpr (std::is_void_v<Count>) {
      if (ref) ref->Release();
    } else {
      return ref ? ref->Release() : Count{0};
    }
  }

 private:
  std::unique_ptr<T> ref_;
};

using ScopedDispatch = ScopedRef<Dispatch>;
using ScopedUnknown = ScopedRef<Unknown>;

// The result of a call that hands out a reference, with the reference held.
template <class T>
base::Result<ScopedRef<T>> Hold(base::Result<std::unique_ptr<T>> taken) {
  return {ScopedRef<T>(std::move(taken.value)), std::move(taken.error)};
}

}  // namespace olewrapper
