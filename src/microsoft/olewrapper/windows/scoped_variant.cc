/*
 * Gives ScopedVariant its moves and clearing; Zero is the shared step that leaves the VARIANT all
 * zero and VT_EMPTY.
 */
#include "src/microsoft/olewrapper/windows/scoped_variant.h"

#include <cstring>

namespace olewrapper {

ScopedVariant& ScopedVariant::operator=(ScopedVariant&& other) noexcept {
  if (this != &other) {
    Reset();
    var_ = other.var_;
    // The source is zeroed without being cleared, so only this object clears the moved contents.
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
  // A VARIANT passed as an out-parameter must not still hold earlier contents, which would leak
  // when overwritten.
  Reset();
  return &var_;
}

void ScopedVariant::Zero() {
  std::memset(&var_, 0, sizeof(var_));
  base::com::VariantInit(&var_);
}

}  // namespace olewrapper
