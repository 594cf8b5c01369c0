#pragma once
// An owned VARIANT, cleared with VariantClear. It starts all zero, so the
// payload bytes a server leaves untouched read as 0.

#include <windows.h>

#include <oleauto.h>

namespace base::win {

class ScopedVariant {
 public:
  ScopedVariant() { Zero(); }
  ~ScopedVariant() { Reset(); }
  ScopedVariant(ScopedVariant&& other) noexcept : var_(other.var_) { other.Zero(); }
  ScopedVariant& operator=(ScopedVariant&& other) noexcept;
  ScopedVariant(const ScopedVariant&) = delete;
  ScopedVariant& operator=(const ScopedVariant&) = delete;

  const VARIANT& Get() const { return var_; }
  VARIANT& Get() { return var_; }
  // VariantClear, then all zero again; returns VariantClear's result.
  HRESULT Reset();
  // Forgets the contents without clearing them (their owner is elsewhere now).
  void Forget() { Zero(); }
  // For out-parameters; the holder must be empty (VT_EMPTY).
  VARIANT* Receive();

 private:
  void Zero();
  VARIANT var_;
};

}  // namespace base::win
