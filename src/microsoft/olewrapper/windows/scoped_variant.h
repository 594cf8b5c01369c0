#pragma once
// An owned VARIANT, cleared with VariantClear. It starts all zero, so the
// payload bytes a server leaves untouched read as 0.

#include "src/microsoft/olewrapper/windows/com_headers.h"

namespace olewrapper {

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
  // For out-parameters: clears the current contents first.
  VARIANT* Receive();

 private:
  void Zero();
  VARIANT var_;
};

}  // namespace olewrapper
