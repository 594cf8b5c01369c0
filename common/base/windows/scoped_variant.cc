/*
 * Clearing and moving the owned VARIANT: each path that gives up a value ends in Zero, which
 * leaves it VT_EMPTY with a zero payload.
 */
#include "common/base/windows/scoped_variant.h"

#include <cassert>
#include <cstring>

#include "common/base/windows/com_functions.h"

namespace base::win {

ScopedVariant& ScopedVariant::operator=(ScopedVariant&& other) noexcept {
  // A self-move would clear the value before copying it.
  if (this != &other) {
    Reset();
    var_ = other.var_;
    other.Zero();
  }
  return *this;
}

HRESULT ScopedVariant::Reset() {
  const HRESULT hr = base::com::VariantClear(&var_);
  Zero();
  return hr;
}

VARIANT* ScopedVariant::Receive() {
  assert(var_.vt == VT_EMPTY && "Receive on a holder that owns a value");
  return &var_;
}

void ScopedVariant::Zero() {
  std::memset(&var_, 0, sizeof(var_));
  base::com::VariantInit(&var_);
}

}  // namespace base::win
